// hidden_station SECONDS PROGRAM [ARGUMENT...]: starts PROGRAM as a service or
// a deployment tool running as SYSTEM would: in a window station that nobody
// sees (made without WSF_VISIBLE), with no console and no standard handles.
// Ends with PROGRAM's exit status, or 124 when it still runs after SECONDS
// (it is then ended): a program there that waits for a click waits for ever.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quoted_argument.h"
#include "registry.h"

namespace {

constexpr int kStillRunning = 124;
constexpr int kLauncherFailed = 125;

int Fail(const char *what) {
  std::fprintf(stderr, "hidden_station: %s failed with %lu\n", what, GetLastError());
  return kLauncherFailed;
}

// Whether the station the process is in shows windows to anyone.
bool Visible(HWINSTA station) {
  USEROBJECTFLAGS flags = {};
  DWORD needed = 0;
  return GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) {
    std::fputs("uso: hidden_station SEGUNDOS PROGRAMA [ARGUMENTO...]\n", stderr);
    return kLauncherFailed;
  }
  const DWORD wait_ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)) * 1000;
  HWINSTA station = CreateWindowStationW(L"kest-hidden", 0, WINSTA_ALL_ACCESS, nullptr);
  if (station == nullptr) return Fail("CreateWindowStation");
  if (Visible(station)) {
    std::fputs("hidden_station: the new window station is visible\n", stderr);
    return kLauncherFailed;
  }
  if (!SetProcessWindowStation(station)) return Fail("SetProcessWindowStation");
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop == nullptr) return Fail("CreateDesktop");

  std::wstring command;
  for (int i = 2; i < argc; ++i) command += (i > 2 ? L" " : L"") + Quoted(argv[i]);
  std::wstring desktop_name = L"kest-hidden\\Default";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop_name.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &process)) {
    return Fail("CreateProcess");
  }
  DWORD status = kLauncherFailed;
  if (WaitForSingleObject(process.hProcess, wait_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
  } else {
    TerminateProcess(process.hProcess, kStillRunning);
    WaitForSingleObject(process.hProcess, INFINITE);
    status = kStillRunning;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
