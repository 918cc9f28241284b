#include "reg_files.h"

#include <iconv.h>

#include <stdexcept>

namespace {

std::string WithCrLf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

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
