// file_version FILE: the version resource of a program or DLL as Windows reads
// it (GetFileVersionInfo), printed as UTF-8 name=value lines: "version" (the
// fixed file version, major.minor.build.revision), "language", then each text
// the tests look at. A file without one prints nothing.
// Exit status: 0, or the Windows error code.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "registry.h"  // <windows.h>
#include "utf8_lines.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("uso: file_version ARQUIVO\n", stderr);
    return ERROR_INVALID_PARAMETER;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  const DWORD size = GetFileVersionInfoSizeA(argv[1], nullptr);
  if (size == 0) {
    const DWORD error = GetLastError();
    const bool unversioned = error == ERROR_RESOURCE_DATA_NOT_FOUND ||
                             error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
                             error == ERROR_RESOURCE_NAME_NOT_FOUND;
    return unversioned ? 0 : static_cast<int>(error);
  }
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, data.data())) return static_cast<int>(GetLastError());

  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed) {
    PrintLine("version=" + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
              std::to_string(LOWORD(fixed->dwFileVersionLS)));
  }
  WORD *translation = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void **>(&translation), &length) || length < 4)
    return 0;
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  PrintLine("language=" + ToUtf8(block + 16).substr(0, 8));
  for (const wchar_t *name : {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    wchar_t *text = nullptr;
    if (VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(),
                       reinterpret_cast<void **>(&text), &length) && text)
      PrintLine(ToUtf8(name) + "=" + ToUtf8(text));
  }
  return 0;
}
