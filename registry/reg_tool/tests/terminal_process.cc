#include "terminal_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

[[noreturn]] void ExecChild(const std::vector<std::string> &argv, int in, int out, int err) {
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// One of the program's outputs; `kept` is where its bytes go, nullptr to drop them.
struct Stream {
  int fd;
  std::string *kept;
};

// Drains the streams until every kept one is closed by the program (closed
// here too) or the deadline passes; false on the deadline.
bool Collect(std::vector<Stream> streams, int64_t deadline) {
  const auto kept_open = [&] {
    for (const Stream &stream : streams) {
      if (stream.kept != nullptr && stream.fd >= 0) return true;
    }
    return false;
  };
  char buffer[4096];
  while (kept_open()) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    std::vector<pollfd> fds;
    for (const Stream &stream : streams) fds.push_back({stream.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (size_t i = 0; i < streams.size(); ++i) {
      Stream &stream = streams[i];
      if (stream.fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(stream.fd, buffer, sizeof buffer);
      if (n > 0) {
        if (stream.kept != nullptr) stream.kept->append(buffer, static_cast<size_t>(n));
      } else {
        close(stream.fd);  // a terminal whose other side all closed reads as an error
        stream.fd = -1;
      }
    }
  }
  for (const Stream &stream : streams) {
    if (stream.fd >= 0) close(stream.fd);
  }
  return true;
}

struct Terminal {
  int master = -1;
  int other_side = -1;
};

Terminal OpenTerminal() {
  Terminal terminal;
  if (openpty(&terminal.master, &terminal.other_side, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  fcntl(terminal.master, F_SETFD, FD_CLOEXEC);
  fcntl(terminal.other_side, F_SETFD, FD_CLOEXEC);
  return terminal;
}

int Finish(pid_t pid, bool finished) {
  if (!finished) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

test_support::ProcessResult RunWithTerminalInput(const std::vector<std::string> &argv,
                                                 const std::string &typed, int timeout_ms) {
  const Terminal terminal = OpenTerminal();
  int out[2], err[2];
  Pipe(out);
  Pipe(err);
  // What the person types waits in the terminal until the program reads it.
  if (write(terminal.master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    throw std::runtime_error("typing into the terminal failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecChild(argv, terminal.other_side, out[1], err[1]);
  close(terminal.other_side);
  close(out[1]);
  close(err[1]);

  test_support::ProcessResult result;
  // The terminal's echo is not kept.
  const bool finished =
      Collect({{out[0], &result.out}, {err[0], &result.err}, {terminal.master, nullptr}},
              NowMs() + timeout_ms);
  result.exit_status = Finish(pid, finished);
  return result;
}

test_support::ProcessResult RunWithTerminalOutput(const std::vector<std::string> &argv,
                                                  int timeout_ms) {
  const Terminal terminal = OpenTerminal();
  termios raw{};
  tcgetattr(terminal.other_side, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal.other_side, TCSANOW, &raw);
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int err[2];
  Pipe(err);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecChild(argv, nothing, terminal.other_side, err[1]);
  close(nothing);
  close(terminal.other_side);
  close(err[1]);

  test_support::ProcessResult result;
  const bool finished =
      Collect({{terminal.master, &result.out}, {err[0], &result.err}}, NowMs() + timeout_ms);
  result.exit_status = Finish(pid, finished);
  return result;
}
