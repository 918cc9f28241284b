// The record on Windows: an event of the source KEST in the Application log,
// whose message (kest_events.mc, built into kest_conf.exe) holds the text and
// the event's strings the fields; the event's user is the process's account.
#include <vector>

#include "record_text.h"
#include "wide_text.h"

namespace {

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool IsControlOrQuoting(wchar_t c) { return IsControl(c) || c == L'"' || c == L'\\'; }

// The characters `escaped` picks as \xHH, as reg shows C0, DEL and C1; the
// rest as it is.
std::string Escaped(const std::wstring &text, bool (*escaped)(wchar_t) = IsControl) {
  std::wstring shown;
  for (wchar_t c : text) {
    if (escaped(c)) {
      static const wchar_t kDigits[] = L"0123456789ABCDEF";
      shown += L"\\x";
      shown += kDigits[(c >> 4) & 0xF];
      shown += kDigits[c & 0xF];
    } else {
      shown += c;
    }
  }
  return Utf8FromWide(shown);
}

// The process's own account, as its token names it.
std::vector<BYTE> ProcessUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
  CloseHandle(token);
  return user;
}

PSID UserSid(std::vector<BYTE> &user) {
  return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
}

}  // namespace

std::string AskingUser() {
  std::vector<BYTE> user = ProcessUser();
  wchar_t name[256];
  wchar_t domain[256];
  DWORD name_length = 256;
  DWORD domain_length = 256;
  SID_NAME_USE use;
  if (UserSid(user) == nullptr ||
      !LookupAccountSidW(nullptr, UserSid(user), name, &name_length, domain, &domain_length, &use)) {
    return "conta desconhecida";
  }
  return Escaped(std::wstring(domain) + L"\\" + name);
}

// The registry's A calls read the bytes in the ANSI code page.
std::string ShownValueBytes(const std::string &bytes) {
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), length);
  return Escaped(wide, IsControlOrQuoting);
}

std::string ShownText(const std::string &utf8) { return Escaped(WideFromUtf8(utf8)); }

// An unregistered source still logs, with the strings alone; a log that
// cannot be opened loses the record.
void SendRecord(const char *, const Record &record) {
  const HANDLE source = RegisterEventSourceW(nullptr, L"KEST");
  if (source == nullptr) return;
  std::vector<std::wstring> fields;
  for (const std::string &field : record.fields) fields.push_back(WideFromUtf8(field));
  std::vector<LPCWSTR> strings;
  for (const std::wstring &field : fields) strings.push_back(field.c_str());
  std::vector<BYTE> user = ProcessUser();
  ReportEventW(source, record.changed ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
               record.event_id, UserSid(user), static_cast<WORD>(strings.size()), 0, strings.data(),
               nullptr);
  DeregisterEventSource(source);
}
