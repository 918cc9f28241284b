// event_message FILE ID [STRING...]: the text of event ID with the given
// strings, as Event Viewer shows it: the message table of FILE (the source's
// EventMessageFile) formatted with FormatMessage. Prints it as UTF-8.
// Exit status: 0, or Windows' error code when there is no such message.
#include <cstdlib>
#include <string>
#include <vector>

#include "utf8_lines.h"

int wmain(int argc, wchar_t **argv) {
  if (argc < 3) return 2;
  const HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return static_cast<int>(GetLastError());
  std::vector<DWORD_PTR> strings;
  for (int i = 3; i < argc; ++i) strings.push_back(reinterpret_cast<DWORD_PTR>(argv[i]));
  wchar_t *text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      module, static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), 0,
      reinterpret_cast<wchar_t *>(&text), 0, reinterpret_cast<va_list *>(strings.data()));
  if (length == 0) return static_cast<int>(GetLastError());
  std::wstring message(text, length);
  LocalFree(text);
  // The message table ends each line with CR LF.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  PrintLine(ToUtf8(message));
  return 0;
}
