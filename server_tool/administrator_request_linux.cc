#include <sys/wait.h>
#include <unistd.h>

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>

#include <climits>
#include <memory>
#include <string_view>
#include <vector>

#include "administrator_request.h"

namespace {

constexpr char kPrefix[] = "vdr: ";
constexpr char kWarning[] = "vdr: AVISO: ";
constexpr char kStoreFailure[] = "vdr: não foi possível gravar o endereço do servidor: ";
constexpr std::size_t kMostErrorBytes = 64 * 1024;  // vdr says one line

// This very program, which the polkit action names for the store. Replaced
// while the window is open (a package upgrade), its path gains " (deleted)":
// the path itself names the new program, the one the action names.
std::string OwnProgram() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "";
  std::string program(path, static_cast<std::size_t>(length));
  constexpr std::string_view kReplaced = " (deleted)";
  if (program.size() > kReplaced.size() &&
      program.compare(program.size() - kReplaced.size(), kReplaced.size(), kReplaced) == 0) {
    program.resize(program.size() - kReplaced.size());
  }
  return program;
}

// The first line, without its closing full stop.
std::string Sentence(const std::string &text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '.') line.pop_back();
  return line;
}

bool StartsWith(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// pkexec's error output and statuses are its own; its program's are vdr's.
class Request {
 public:
  explicit Request(std::function<void(const AdministratorAnswer &)> answered)
      : answered_(std::move(answered)) {}

  void Watch(std::shared_ptr<Request> self, Glib::Pid pid, int errors) {
    errors_fd_ = errors;
    Glib::signal_io().connect([self](Glib::IOCondition) { return self->Read(); }, errors,
                              Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
    Glib::signal_child_watch().connect(
        [self](Glib::Pid ended, int status) {
          Glib::spawn_close_pid(ended);
          self->status_ = status;
          self->ended_ = true;
          self->AnswerWhenDone();
        },
        pid);
  }

 private:
  bool Read() {
    char buffer[4096];
    const ssize_t got = read(errors_fd_, buffer, sizeof buffer);
    if (got > 0) {
      if (errors_.size() < kMostErrorBytes) errors_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    close(errors_fd_);
    read_all_ = true;
    AnswerWhenDone();
    return false;
  }

  void AnswerWhenDone() {
    if (!ended_ || !read_all_) return;
    const int status = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    answered_(AnswerFrom(status, errors_));
  }

  std::function<void(const AdministratorAnswer &)> answered_;
  int errors_fd_ = -1;
  std::string errors_;
  int status_ = 0;
  bool ended_ = false;
  bool read_all_ = false;
};

}  // namespace

AdministratorAnswer AnswerFrom(int exit_status, const std::string &errors) {
  using Kind = AdministratorAnswer::Kind;
  if (exit_status == 0) {
    if (!StartsWith(errors, kWarning)) return {Kind::kStored, ""};
    return {Kind::kStored, Sentence(errors.substr(sizeof kWarning - 1))};
  }
  // 126 and 127 are pkexec's: the right was refused, or nobody could give it.
  if (exit_status == 1 || exit_status == 2) {
    if (StartsWith(errors, kStoreFailure)) {
      return {Kind::kNotStored, Sentence(errors.substr(sizeof kStoreFailure - 1))};
    }
    if (StartsWith(errors, kPrefix)) {
      return {Kind::kNotStored, Sentence(errors.substr(sizeof kPrefix - 1))};
    }
  }
  return {Kind::kNotGiven, ""};
}

bool AskAdministratorToStore(const std::string &address,
                             std::function<void(const AdministratorAnswer &)> answered) {
  const std::string pkexec = Glib::find_program_in_path("pkexec");
  const std::string program = OwnProgram();
  if (pkexec.empty() || program.empty()) return false;
  // "--": the address is only ever an address, whatever it begins with.
  const std::vector<std::string> command = {pkexec, program, "--", address};
  Glib::Pid pid = 0;
  int errors = -1;
  try {
    // Not reaped by GLib: pkexec must be our own child, for polkit asks about its parent.
    Glib::spawn_async_with_pipes("/", command, Glib::SPAWN_DO_NOT_REAP_CHILD, sigc::slot<void>(),
                                 &pid, nullptr, nullptr, &errors);
  } catch (const Glib::SpawnError &) {
    return false;
  }
  auto request = std::make_shared<Request>(std::move(answered));
  request->Watch(request, pid, errors);
  return true;
}
