// The record's text, composed in one place for both logs, and what each
// platform supplies to it.
#ifndef CHANGE_RECORD_RECORD_TEXT_H
#define CHANGE_RECORD_RECORD_TEXT_H

#include <optional>
#include <string>
#include <vector>

#include "address_change_record.h"

// The Application log's event ids, whose messages (kest_events.mc) are the
// templates below.
inline constexpr unsigned kAddressChangedEvent = 1000;
inline constexpr unsigned kAddressUnchangedEvent = 1001;

// %1 the program, %2 who asked, %3 the value before, %4 the value after (or,
// unchanged, the one asked for), %5 the outcome.
extern const char kAddressChangedTemplate[];
extern const char kAddressUnchangedTemplate[];

// The address before the change: `read` is the result of reading it
// (ERROR_FILE_NOT_FOUND: there was none).
struct AddressBefore {
  LONG read = ERROR_FILE_NOT_FOUND;
  DWORD type = REG_NONE;
  std::string bytes;
};

struct Record {
  bool changed = false;  // the higher level: the address was stored or removed
  unsigned event_id = kAddressUnchangedEvent;
  std::vector<std::string> fields;  // %1 to %5, escaped and bounded
};

// What the change did: `result` is the change's, `warning` and `reason` the
// store's words for a success not confirmed on disk and for a failure.
struct ChangeOutcome {
  LONG result = ERROR_SUCCESS;
  std::optional<std::string> warning;
  std::string reason;
};

// `asker`: who asked for the change, in a few words.
Record ComposeRecord(const char *program, const std::string &asker, const AddressBefore &before,
                     const AddressRequest &request, const ChangeOutcome &outcome);

// The template with %1 to %9 replaced by the fields, in one pass: a field
// that holds "%2" stays as it is.
std::string FilledTemplate(const char *text, const std::vector<std::string> &fields);

// Each platform's own: who asked for the change, in a few words (UTF-8); a
// value's bytes, as the registry's text calls take them, and a UTF-8 text,
// each as reg shows them (control characters as \xHH), the value's quotes and
// backslashes too, so that it neither ends its quotes nor passes for an
// escape; the record into the log.
std::string AskingUser();
std::string ShownValueBytes(const std::string &bytes);
std::string ShownText(const std::string &utf8);
void SendRecord(const char *program, const Record &record);

#endif
