// msi_query: reads an MSI package through Windows Installer's own API, as
// Windows does, and prints what it finds as UTF-8, for the tests to compare.
//   msi_query summary PACKAGE     name=value lines: the summary information's
//                                 code page and texts, decoded by Windows Installer
//   msi_query codepage PACKAGE    the database's code page
//   msi_query sql PACKAGE QUERY   each row of the query, its fields joined by tabs
// Exit status: 0, or Windows Installer's result code.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "registry.h"  // <windows.h>
// After <windows.h>, which they need.
#include <msi.h>
#include <msiquery.h>

#include "utf8_lines.h"

namespace {

std::wstring FromAnsi(const char *text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::wstring::size_type>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

UINT PrintSummary(MSIHANDLE database) {
  MSIHANDLE summary = 0;
  UINT result = MsiGetSummaryInformationW(database, nullptr, 0, &summary);
  if (result != ERROR_SUCCESS) return result;
  const struct {
    UINT id;
    const char *name;
  } properties[] = {{1, "codepage"}, {2, "title"},    {3, "subject"},  {4, "author"},
                    {5, "keywords"}, {6, "comments"}, {7, "template"}};
  for (const auto &property : properties) {
    UINT type = 0;
    INT number = 0;
    wchar_t text[1024];
    DWORD length = 1024;
    result = MsiSummaryInfoGetPropertyW(summary, property.id, &type, &number, nullptr, text, &length);
    if (result != ERROR_SUCCESS) break;
    const std::string value = type == VT_LPSTR ? ToUtf8(std::wstring(text, length)) : std::to_string(number);
    PrintLine(std::string(property.name) + "=" + value);
  }
  MsiCloseHandle(summary);
  return result;
}

// The code page is what the database's export of _ForceCodepage names.
UINT PrintCodepage(MSIHANDLE database) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const UINT result = MsiDatabaseExportW(database, L"_ForceCodepage", folder, L"codepage.idt");
  if (result != ERROR_SUCCESS) return result;
  const std::wstring path = std::wstring(folder) + L"codepage.idt";
  std::FILE *file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return ERROR_OPEN_FAILED;
  std::string text;
  char buffer[256];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  DeleteFileW(path.c_str());
  // Two empty lines, then "CODEPAGE<tab>_ForceCodepage".
  const auto start = text.find_first_not_of("\r\n");
  PrintLine(start == std::string::npos ? "" : text.substr(start, text.find('\t', start) - start));
  return ERROR_SUCCESS;
}

std::wstring FieldText(MSIHANDLE record, UINT field) {
  wchar_t none[1] = L"";
  DWORD length = 0;
  if (MsiRecordGetStringW(record, field, none, &length) != ERROR_MORE_DATA) return L"";
  std::wstring text(length + 1, L'\0');
  length = static_cast<DWORD>(text.size());
  MsiRecordGetStringW(record, field, text.data(), &length);
  text.resize(length);
  return text;
}

UINT PrintRows(MSIHANDLE database, const char *query) {
  MSIHANDLE view = 0;
  UINT result = MsiDatabaseOpenViewW(database, FromAnsi(query).c_str(), &view);
  if (result != ERROR_SUCCESS) return result;
  result = MsiViewExecute(view, 0);
  for (MSIHANDLE record = 0; result == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS;) {
    std::wstring row;
    const UINT fields = MsiRecordGetFieldCount(record);
    for (UINT field = 1; field <= fields; ++field) row += (field > 1 ? L"\t" : L"") + FieldText(record, field);
    PrintLine(ToUtf8(row));
    MsiCloseHandle(record);
  }
  MsiCloseHandle(view);
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string command = argc >= 3 ? argv[1] : "";
  if (!((command == "summary" || command == "codepage") && argc == 3) &&
      !(command == "sql" && argc == 4)) {
    std::fputs("uso: msi_query summary|codepage PACOTE | msi_query sql PACOTE CONSULTA\n", stderr);
    return ERROR_INVALID_PARAMETER;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  MSIHANDLE database = 0;
  // MSIDBOPEN_READONLY is a null pointer, spelt as the ANSI type.
  const LPCWSTR read_only = nullptr;
  UINT result = MsiOpenDatabaseW(FromAnsi(argv[2]).c_str(), read_only, &database);
  if (result != ERROR_SUCCESS) return static_cast<int>(result);
  if (command == "summary") result = PrintSummary(database);
  if (command == "codepage") result = PrintCodepage(database);
  if (command == "sql") result = PrintRows(database, argv[3]);
  MsiCloseHandle(database);
  return static_cast<int>(result);
}
