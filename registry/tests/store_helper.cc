#include "store_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace store_test {
namespace {

constexpr int kLineTimeoutMs = 10000;

std::vector<std::string> HelperArgv(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {STORE_WRITER};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

test_support::ProcessResult RunHelper(const std::vector<std::string> &args) {
  return test_support::RunProcess(HelperArgv(args));
}

CallOutput CallInAnotherProcess(const std::string &op, const std::string &key,
                                const std::string &name, bool as_nobody) {
  test_support::ProcessOptions options;
  options.as_nobody = as_nobody;
  const test_support::ProcessResult run =
      test_support::RunProcess(HelperArgv({"call", op, key, name}), options);
  CallOutput output;
  if (run.exit_status != 0 || run.out.empty() || run.out.back() != '\n') return output;
  const std::string line = run.out.substr(0, run.out.size() - 1);
  const size_t space = line.find(' ');
  output.result = std::atoi(line.substr(0, space).c_str());
  if (space != std::string::npos) output.read = line.substr(space + 1);
  return output;
}

RunningHelper::RunningHelper(const std::vector<std::string> &args, bool as_nobody) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::vector<std::string> argv = HelperArgv(args);
  std::vector<char *> pointers;
  for (const std::string &arg : argv) pointers.push_back(const_cast<char *>(arg.c_str()));
  pointers.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    if (as_nobody && !test_support::BecomeNobody()) _exit(126);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(fds[1]);
  out_ = fds[0];
}

RunningHelper::~RunningHelper() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  Reap();
  if (out_ >= 0) close(out_);
}

std::string RunningHelper::ReadLine() {
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    pollfd ready = {out_, POLLIN, 0};
    if (poll(&ready, 1, kLineTimeoutMs) <= 0) return "";
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return "";
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::string RunningHelper::KillAndCollect() {
  kill(pid_, SIGKILL);
  Reap();
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_, buffer, sizeof buffer)) > 0)
    pending_.append(buffer, static_cast<size_t>(n));
  std::string printed;
  printed.swap(pending_);
  return printed;
}

bool RunningHelper::Running() {
  if (pid_ <= 0) return false;
  if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

void RunningHelper::Reap() {
  if (pid_ <= 0) return;
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace store_test
