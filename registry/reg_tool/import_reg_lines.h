// A .reg file's text as lines, whatever form it comes in: UTF-16LE with a
// byte order mark (regedit's "Windows Registry Editor Version 5.00"), or
// bytes as they are ("REGEDIT4", an ANSI code page), CRLF or LF.
#ifndef REG_TOOL_IMPORT_REG_LINES_H
#define REG_TOOL_IMPORT_REG_LINES_H

#include <string>
#include <vector>

#include "parsed.h"

namespace reg_tool {

// What the first line says the file is; it decides how hex(1), hex(2) and
// hex(7) data is read.
enum class Dialect {
  kUnicode,  // Windows Registry Editor Version 5.00: that text is UTF-16LE
  kAnsi,     // REGEDIT4: that text is bytes as they are
};

struct FileLines {
  Dialect dialect = Dialect::kUnicode;
  std::vector<std::string> lines;  // UTF-8 or, from an ANSI file, its bytes; lines[0] is line 1
};

// The most lines import reads, and so the most export writes: each line
// costs import far more memory than its bytes (up to 64 times for a blank
// one), and a file of the byte bound's blank lines would take gigabytes.
// The largest value's file has about 1.3 million, a store of the documented
// size fewer.
inline constexpr size_t kMaxImportLines = 4000000;

// How many lines `bytes` holds, read as SplitRegFile reads it.
size_t LineCount(const std::string &bytes);

// The lines without their line ends, or why the file is no .reg file (one
// of more than kMaxImportLines lines too, before any is made).
Parsed<FileLines> SplitRegFile(const std::string &bytes);

// "linha N: why".
Failure LineFailure(size_t number, const std::string &why);

}  // namespace reg_tool

#endif
