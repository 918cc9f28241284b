// The record on Linux: one line through syslog(3), facility authpriv, where
// sudo and pkexec log (the journal, /var/log/auth.log).
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "given_rights.h"
#include "record_text.h"
#include "text.h"

namespace {

std::string Named(uid_t uid) {
  const std::string number = "uid " + std::to_string(uid);
  const passwd *entry = getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) + " (" + number + ")" : number;
}

// Anyone may name a store of their own (WINREG_DIR): a change there is not
// the machine's, and the record says where it was made.
std::string StoreNamed() {
  constexpr size_t kShownFolderBytes = 40;
  const char *folder = std::getenv("WINREG_DIR");
  if (folder == nullptr || *folder == '\0') return "";
  const std::string named(folder);
  const std::string shown = reg_tool::EscapedForTerminal(named.substr(0, kShownFolderBytes));
  return " Registro em " + shown + (named.size() > kShownFolderBytes ? "…" : "") +
         " (WINREG_DIR).";
}

void Interrupt(int) {}

// Sends while the log takes it: a log that does not read (a daemon that
// hangs, its queue full) interrupts syslog's send after a moment, and the
// record is lost rather than the program held.
class BoundedWait {
 public:
  BoundedWait() {
    struct sigaction interrupt {};
    interrupt.sa_handler = Interrupt;  // without SA_RESTART: send returns EINTR
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGALRM, &interrupt, &previous_action_);
    // A mask that blocks it comes through exec from whoever started the program.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm, &previous_mask_);
    // Again and again: syslog tries once more after a failed send.
    const itimerval every{{0, kWaitMicroseconds}, {0, kWaitMicroseconds}};
    setitimer(ITIMER_REAL, &every, &previous_timer_);
  }
  // In this order: an alarm still pending when the timer stops reaches the
  // handler before the mask or the action is put back.
  ~BoundedWait() {
    setitimer(ITIMER_REAL, &previous_timer_, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
  }
  BoundedWait(const BoundedWait &) = delete;
  BoundedWait &operator=(const BoundedWait &) = delete;

 private:
  static constexpr suseconds_t kWaitMicroseconds = 250000;
  struct sigaction previous_action_ {};
  sigset_t previous_mask_{};
  itimerval previous_timer_{};
};

}  // namespace

// Anyone may set SUDO_UID or PKEXEC_UID: they name the person only where
// sudo or pkexec gave the run root's rights, whose real uid is then 0.
std::string AskingUser() {
  if (const std::optional<GivenRights> given = RightsGivenForThisRun()) {
    return Named(given->uid) + " por " + given->by;
  }
  return Named(getuid());
}

// Neither byte is ever part of a longer UTF-8 sequence.
std::string ShownValueBytes(const std::string &bytes) {
  std::string escaped;
  for (char c : bytes) {
    if (c == '"') {
      escaped += "\\x22";
    } else if (c == '\\') {
      escaped += "\\x5C";
    } else {
      escaped += c;
    }
  }
  return reg_tool::EscapedForTerminal(escaped);
}

std::string ShownText(const std::string &utf8) { return reg_tool::EscapedForTerminal(utf8); }

void SendRecord(const char *program, const Record &record) {
  const char *text = record.changed ? kAddressChangedTemplate : kAddressUnchangedTemplate;
  const std::string line = FilledTemplate(text, record.fields) + StoreNamed();
  const BoundedWait bounded;
  // No LOG_CONS: without a log, the record is simply not kept.
  openlog(program, LOG_PID, LOG_AUTHPRIV);
  syslog(LOG_AUTHPRIV | (record.changed ? LOG_NOTICE : LOG_INFO), "%s", line.c_str());
  closelog();
}
