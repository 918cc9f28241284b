// .reg text for the tests of export and import, in the forms regedit writes.
#ifndef REG_TOOL_TESTS_REG_FILES_H
#define REG_TOOL_TESTS_REG_FILES_H

#include <string>

// UTF-8 to UTF-16LE by the C library's iconv, independent of reg's own conversion.
std::string Utf16Le(const std::string &utf8);

// A file in regedit's form: byte order mark, then `text` in UTF-16LE with
// each "\n" written as CRLF.
std::string UnicodeRegFile(const std::string &text);

// `text` with each "\n" written as CRLF, bytes as they are (REGEDIT4).
std::string AnsiRegFile(const std::string &text);

#endif
