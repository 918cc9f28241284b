// The package's own custom actions, run by Windows Installer. None of them
// can open a window or wait for a person, whether a person is there or the
// installation runs as the system in a session nobody sees: what they find
// goes to the installation's log (/l*v) and the result to Windows Installer.
#include <optional>
#include <string>

#include "config_key.h"
#include "registry.h"  // <windows.h>
#include "registry_messages.h"
#include "server_address.h"
#include "wide_text.h"
// After <windows.h>, which they need.
#include <msi.h>
#include <msiquery.h>

namespace {

// Closes an MSI handle when it goes out of scope.
class MsiHandle {
 public:
  explicit MsiHandle(MSIHANDLE handle) : handle_(handle) {}
  MsiHandle(const MsiHandle &) = delete;
  MsiHandle &operator=(const MsiHandle &) = delete;
  ~MsiHandle() { MsiCloseHandle(handle_); }
  MSIHANDLE get() const { return handle_; }

 private:
  MSIHANDLE handle_;
};

std::wstring Property(MSIHANDLE install, const wchar_t *name) {
  wchar_t none[1] = L"";
  DWORD length = 0;
  if (MsiGetPropertyW(install, name, none, &length) != ERROR_MORE_DATA) return L"";
  std::wstring value(length + 1, L'\0');
  length = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(install, name, value.data(), &length) != ERROR_SUCCESS) return L"";
  value.resize(length);
  return value;
}

// One line in the log, as it is: the text is a field of the record, not its
// template, so that brackets in it are not read as properties.
void Log(MSIHANDLE install, const std::wstring &line) {
  MsiHandle record(MsiCreateRecord(1));
  MsiRecordSetStringW(record.get(), 0, L"KEST: [1]");
  MsiRecordSetStringW(record.get(), 1, line.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

// Why the package refuses a SERVER that is given, or nothing: the rule of
// every way in, as `vdr.exe ADDRESS` applies it.
std::optional<std::wstring> ServerAddressProblem(const std::wstring &server) {
  const std::optional<AddressRefusal> refusal = ServerAddressRefusal(Utf8FromWide(server));
  if (!refusal) return std::nullopt;
  return L"O endereço do servidor (SERVER) " + WideFromUtf8(AddressRefusalReason(*refusal)) + L".";
}

// The text as a program of ours gets it on its command line: in the ANSI
// code page, a character outside it as its closest match (best fit) or '?'.
std::string ToAnsi(const std::wstring &text) {
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::string::size_type>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, ansi.data(), length, nullptr, nullptr);
  return ansi;
}

// Everything the program writes, line by line into the log (our programs
// write UTF-8 to a pipe), until it closes its end.
void LogOutput(MSIHANDLE install, HANDLE output) {
  std::string pending;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Log(install, WideFromUtf8(line));
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) Log(install, WideFromUtf8(pending));
}

HANDLE InheritableNul() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, 0, nullptr);
}

// Runs `command` with no console, no window shown, input from NUL and its
// output into the log: its exit status, or the reason it did not start.
DWORD RunHidden(MSIHANDLE install, std::wstring command, const std::wstring &program) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return GetLastError();
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = InheritableNul();

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  const DWORD start_error = started ? ERROR_SUCCESS : GetLastError();
  CloseHandle(write_end);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) {
    CloseHandle(read_end);
    Log(install, L"Não foi possível iniciar " + program + L" (erro " +
                     std::to_wstring(start_error) + L").");
    return start_error;
  }
  LogOutput(install, read_end);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

}  // namespace

// Immediate, before the launch conditions: a SERVER the package refuses sets
// KestServerRefused to the reason, which the launch condition shows, and
// the reason goes to the log, which Windows Installer does not always give
// the launch condition's text.
extern "C" UINT __stdcall CheckServerAddress(MSIHANDLE install) {
  const std::wstring server = Property(install, L"SERVER");
  if (server.empty()) return ERROR_SUCCESS;
  if (const std::optional<std::wstring> problem = ServerAddressProblem(server)) {
    Log(install, *problem);
    MsiSetPropertyW(install, L"KestServerRefused", problem->c_str());
  }
  return ERROR_SUCCESS;
}

// Deferred, before any file is installed, so that a failure changes nothing
// else: stores CustomActionData (SERVER) as `vdr.exe ADDRESS` stores the same
// text, through WriteKDB in the ANSI code page. A refused or failed store
// fails the installation, with the reason in the log.
extern "C" UINT __stdcall StoreServerAddress(MSIHANDLE install) {
  const std::wstring server = Property(install, L"CustomActionData");
  if (const std::optional<std::wstring> problem = ServerAddressProblem(server)) {
    Log(install, *problem);
    return ERROR_INSTALL_FAILURE;
  }
  const LONG result = WriteKDB(ToAnsi(server));
  if (result == ERROR_SUCCESS) return ERROR_SUCCESS;
  Log(install, L"Não foi possível gravar o endereço do servidor: " +
                   WideFromUtf8(RegistryFailureReason(result, RegistryIntent::kChanging)) + L".");
  return ERROR_INSTALL_FAILURE;
}

// Deferred: runs the program CustomActionData names, with no arguments.
// Fails the installation when it does not start or ends with a status other
// than 0.
extern "C" UINT __stdcall RunProgram(MSIHANDLE install) {
  const std::wstring program = Property(install, L"CustomActionData");
  const DWORD status = RunHidden(install, L"\"" + program + L"\"", program);
  if (status == 0) return ERROR_SUCCESS;
  Log(install, program + L" terminou com o código " + std::to_wstring(status) + L".");
  return ERROR_INSTALL_FAILURE;
}
