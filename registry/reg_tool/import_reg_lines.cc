#include "import_reg_lines.h"

#include <algorithm>

#include "text.h"

namespace reg_tool {
namespace {

constexpr char kUnicodeHeader[] = "Windows Registry Editor Version 5.00";
constexpr char kAnsiHeader[] = "REGEDIT4";

bool StartsWith(const std::string &bytes, const std::string &prefix) {
  return bytes.compare(0, prefix.size(), prefix) == 0;
}

bool IsUtf16Le(const std::string &bytes) { return StartsWith(bytes, "\xFF\xFE"); }

void DropCarriageReturn(std::string *line) {
  if (!line->empty() && line->back() == '\r') line->pop_back();
}

// Lines end at each LF unit (0A 00 at an even offset); each is decoded alone,
// so that a bad one can be named.
Parsed<std::vector<std::string>> Utf16Lines(const std::string &bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = 0; at <= bytes.size(); at += 2) {
    const bool end = at + 1 >= bytes.size();
    if (!end && !(bytes[at] == '\n' && bytes[at + 1] == '\0')) continue;
    const std::optional<std::string> line =
        Utf16LeToUtf8(std::string_view(bytes).substr(start, end ? std::string::npos : at - start));
    if (!line) {
      return LineFailure(lines.size() + 1,
                         "o texto não é UTF-16LE válido (um caractere cortado ao meio ou metade "
                         "de um par substituto)");
    }
    lines.push_back(*line);
    DropCarriageReturn(&lines.back());
    start = at + 2;
    if (end) break;
  }
  return lines;
}

std::vector<std::string> ByteLines(const std::string &bytes) {
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = bytes.find('\n', start);
    lines.push_back(bytes.substr(start, end - start));
    DropCarriageReturn(&lines.back());
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

std::string WithoutTrailingSpace(const std::string &line) {
  const size_t end = line.find_last_not_of(" \t");
  return end == std::string::npos ? "" : line.substr(0, end + 1);
}

}  // namespace

Failure LineFailure(size_t number, const std::string &why) {
  return Failure{"linha " + std::to_string(number) + ": " + why};
}

size_t LineCount(const std::string &bytes) {
  if (!IsUtf16Le(bytes))
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  size_t lines = 1;
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    if (bytes[at] == '\n' && bytes[at + 1] == '\0') ++lines;
  }
  return lines;
}

Parsed<FileLines> SplitRegFile(const std::string &bytes) {
  FileLines file;
  if (StartsWith(bytes, "\xFE\xFF")) {
    return LineFailure(
        1, "o arquivo está em UTF-16 big-endian; grave-o em UTF-16LE (Unicode), como o regedit");
  }
  if (LineCount(bytes) > kMaxImportLines) {
    return Failure{"tem mais de " + std::to_string(kMaxImportLines) +
                   " linhas, mais do que um arquivo .reg pode ter aqui"};
  }
  if (IsUtf16Le(bytes)) {
    Parsed<std::vector<std::string>> lines = Utf16Lines(bytes.substr(2));
    if (!lines) return Failure{lines.why()};
    file.lines = std::move(*lines);
  } else {
    file.lines = ByteLines(StartsWith(bytes, "\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
  }
  const std::string header = WithoutTrailingSpace(file.lines[0]);
  if (header == kAnsiHeader) {
    file.dialect = Dialect::kAnsi;
  } else if (header != kUnicodeHeader) {
    return LineFailure(1, std::string("um arquivo .reg começa por \"") + kUnicodeHeader +
                              "\" ou por \"" + kAnsiHeader + "\"");
  }
  return file;
}

}  // namespace reg_tool
