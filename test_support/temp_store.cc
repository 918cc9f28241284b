#include "temp_store.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace test_support {
namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

}  // namespace

TempStore::TempStore() {
  std::string pattern = "/tmp/winreg-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  parent_ = buffer.data();
  chmod(parent_.c_str(), 0755);  // unprivileged test users must reach the store
  folder_ = parent_ + "/store";
  setenv("WINREG_DIR", folder_.c_str(), 1);
}

TempStore::~TempStore() {
  unsetenv("WINREG_DIR");
  nftw(parent_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string TempStore::FileBytes() const { return ReadFileBytes(file()); }

std::string TempStore::ListingBeside() const {
  std::vector<std::string> names;
  DIR *folder = opendir(parent_.c_str());
  if (folder == nullptr) return "";
  while (const dirent *entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && parent_ + "/" + name != folder_) names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string &name : names) listing += name + "\n";
  return listing;
}

}  // namespace test_support
