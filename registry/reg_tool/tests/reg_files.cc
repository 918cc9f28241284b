#include "reg_files.h"

#include <dirent.h>
#include <ftw.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

std::string WithCrLf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/reg-files-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() { nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string ScratchFolder::Listing() const {
  std::vector<std::string> names;
  DIR *folder = opendir(path_.c_str());
  if (folder == nullptr) return "";
  while (const dirent *entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string &name : names) listing += name + "\n";
  return listing;
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Utf16Le(const std::string &utf8) {
  iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string in = utf8;
  std::string out(in.size() * 4 + 4, '\0');
  char *in_at = in.data();
  char *out_at = out.data();
  size_t in_left = in.size();
  size_t out_left = out.size();
  const size_t converted = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (converted == static_cast<size_t>(-1)) throw std::runtime_error("not UTF-8");
  out.resize(out.size() - out_left);
  return out;
}

std::string UnicodeRegFile(const std::string &text) { return "\xFF\xFE" + Utf16Le(WithCrLf(text)); }

std::string AnsiRegFile(const std::string &text) { return WithCrLf(text); }
