// apply_policy set KEY NAME | apply_policy delete KEY NAME: what Group
// Policy does with one registry value of an administrative template below
// HKEY_LOCAL_MACHINE\KEY, in the 64-bit view as Group Policy writes it (on
// 32-bit Windows there is only the one view). `set` stores the UTF-8 text
// read on stdin as REG_SZ in UTF-16, as Group Policy stores a text box;
// `delete` removes the value, and a value or key already missing is no
// failure, as with a disabled policy.
// Exit status: the registry's result code.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "registry.h"

namespace {

constexpr REGSAM kGroupPolicyView = KEY_WOW64_64KEY;

std::wstring Wide(const std::string &text, UINT code_page) {
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::wstring::size_type>(length), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string ReadInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  std::string text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) text.append(chunk, n);
  return text;
}

LONG SetText(const std::wstring &path, const std::wstring &name, const std::wstring &text) {
  HKEY key = nullptr;
  LONG result =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE | kGroupPolicyView, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  result = RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(text.c_str()), bytes);
  RegCloseKey(key);
  return result;
}

LONG Delete(const std::wstring &path, const std::wstring &name) {
  HKEY key = nullptr;
  LONG result =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE | kGroupPolicyView, &key);
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return result;
  result = RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

}  // namespace

int main(int argc, char **argv) {
  const bool set = argc == 4 && std::strcmp(argv[1], "set") == 0;
  const bool remove = argc == 4 && std::strcmp(argv[1], "delete") == 0;
  if (!set && !remove) {
    std::fputs("uso: apply_policy set|delete CHAVE VALOR\n", stderr);
    return ERROR_INVALID_PARAMETER;
  }
  const std::wstring path = Wide(argv[2], CP_ACP);
  const std::wstring name = Wide(argv[3], CP_ACP);
  if (remove) return static_cast<int>(Delete(path, name));

  const std::string input = ReadInput();
  const std::wstring text = Wide(input, CP_UTF8);
  if (text.empty() && !input.empty()) {
    std::fputs("apply_policy: a entrada não é UTF-8.\n", stderr);
    return ERROR_INVALID_PARAMETER;
  }
  return static_cast<int>(SetText(path, name, text));
}
