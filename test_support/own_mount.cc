#include "own_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace test_support {

std::string InOwnMount(const std::string &mount_point, const std::function<bool()> &mount_it,
                       const std::function<std::string()> &scenario) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string answer;
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && mount_it()) {
      setenv("WINREG_DIR", (mount_point + "/store").c_str(), 1);
      answer = scenario();
      umount(mount_point.c_str());
    }
    const ssize_t written = write(fds[1], answer.data(), answer.size());
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return answer;
}

}  // namespace test_support
