// vdr.exe is a program of the GUI subsystem: Windows gives it no console. Its
// text goes to the file or pipe it was handed as output, else to the console
// of the program that started it, else into a message box, when someone can
// see one.
#include "user_text.h"
#include "wide_text.h"

namespace {

// A console shows characters, whatever its code page.
bool WriteToConsole(HANDLE console, const std::string &text) {
  const std::wstring wide = WideFromUtf8(text);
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
  if (!WindowsCanBeSeen()) return false;
  return MessageBoxW(nullptr, WideFromUtf8(boxed).c_str(), L"VDR", MB_OK | icon) != 0;
}

}  // namespace

// A service, or a program run as SYSTEM by an installer or a deployment tool,
// lives in a window station nobody sees: a message box there would wait for
// ever for a click. When the flags cannot be read, nobody either.
bool WindowsCanBeSeen() {
  USEROBJECTFLAGS flags = {};
  DWORD needed = 0;
  HWINSTA station = GetProcessWindowStation();
  return station != nullptr &&
         GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool ShowRequestedText(const std::string &text) {
  return Show(STD_OUTPUT_HANDLE, text + "\n", text, MB_ICONINFORMATION);
}

void ShowFailureLine(const std::string &line) {
  Show(STD_ERROR_HANDLE, line + "\n", line, MB_ICONERROR);
}
