// launcher MODE PROGRAM [ARGUMENT...]: starts PROGRAM with no standard
// handles, as Windows starts a program of the GUI subsystem, waits for it and
// ends with its exit status.
//   explorer  from no console at all, as when started from Explorer;
//   console   from a console of the launcher's own, as from cmd.exe; what
//             that console shows afterwards is printed on stdout as UTF-8,
//             each line without its trailing blanks.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "quoted_argument.h"
#include "registry.h"

namespace {

int RunAndWait(int argc, char **argv) {
  std::string command;
  for (int i = 0; i < argc; ++i) command += (i > 0 ? " " : "") + Quoted(argv[i]);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // all three left null
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "launcher: CreateProcess failed with %lu\n", GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

std::string Utf8(const std::wstring &wide) {
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr,
                                         nullptr);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  }
  return text;
}

HANDLE OpenConsoleOutput() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Rows wide enough that no line of the program's wraps.
bool MakeConsole() {
  if (!AllocConsole()) return false;
  HANDLE console = OpenConsoleOutput();
  const bool widened = SetConsoleScreenBufferSize(console, {256, 200}) != 0;
  CloseHandle(console);
  return widened;
}

// The console's rows down to the cursor's.
std::string ConsoleText() {
  HANDLE console = OpenConsoleOutput();
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  std::string text;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
    return text;
  }
  std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), {0, y},
                                &read);
    std::wstring line = row.substr(0, read);
    line.erase(line.find_last_not_of(L' ') + 1);
    text += Utf8(line) + "\n";
  }
  CloseHandle(console);
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  const bool console = argc >= 3 && std::strcmp(argv[1], "console") == 0;
  if (argc < 3 || (!console && std::strcmp(argv[1], "explorer") != 0)) {
    std::fputs("uso: launcher explorer|console PROGRAMA [ARGUMENTO...]\n", stderr);
    return 125;
  }
  FreeConsole();  // whatever Wine gave the launcher itself
  if (console && !MakeConsole()) {
    std::fprintf(stderr, "launcher: no console of its own: error %lu\n", GetLastError());
    return 125;
  }
  const int status = RunAndWait(argc - 2, argv + 2);
  if (console) {
    const std::string shown = ConsoleText();
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
  }
  return status;
}
