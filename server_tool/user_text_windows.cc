// vdr.exe is a program of the GUI subsystem: Windows gives it no console. Its
// text goes to the file or pipe it was handed as output, else to the console
// of the program that started it, else into a message box.
#include <string>

#include "registry.h"
#include "user_text.h"

namespace {

std::wstring Wide(const std::string &utf8) {
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

// A console shows characters, whatever its code page.
bool WriteToConsole(HANDLE console, const std::string &text) {
  const std::wstring wide = Wide(text);
  DWORD written = 0;
  return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                       nullptr) != 0;
}

// A file or pipe keeps the UTF-8 bytes, as kest_conf's output does.
bool WriteToGivenOutput(DWORD which, const std::string &text) {
  HANDLE output = GetStdHandle(which);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode)) return WriteToConsole(output, text);
  DWORD written = 0;
  return WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// Wine hands a GUI program the console of the program that started it, so
// that AttachConsole answers ERROR_ACCESS_DENIED: already attached.
bool WriteToStartersConsole(const std::string &text) {
  const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
  if (!attached && GetLastError() != ERROR_ACCESS_DENIED) return false;
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  const bool written = console != INVALID_HANDLE_VALUE && WriteToConsole(console, text);
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  if (attached) FreeConsole();
  return written;
}

// False only when the text reached nobody.
bool Show(DWORD which, const std::string &text, const std::string &boxed, UINT icon) {
  if (WriteToGivenOutput(which, text) || WriteToStartersConsole(text)) return true;
  return MessageBoxW(nullptr, Wide(boxed).c_str(), L"VDR", MB_OK | icon) != 0;
}

}  // namespace

bool ShowRequestedText(const std::string &text) {
  return Show(STD_OUTPUT_HANDLE, text + "\n", text, MB_ICONINFORMATION);
}

void ShowFailureLine(const std::string &line) {
  Show(STD_ERROR_HANDLE, line + "\n", line, MB_ICONERROR);
}
