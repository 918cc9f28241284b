#include "unprotected_hard_links.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

#include "temp_store.h"

namespace test_support {
namespace {

constexpr char kSetting[] = "/proc/sys/fs/protected_hardlinks";

bool Set(const std::string &value) {
  const int fd = open(kSetting, O_WRONLY | O_CLOEXEC);
  const bool set =
      fd >= 0 && write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  if (fd >= 0) close(fd);
  return set;
}

}  // namespace

UnprotectedHardLinks::UnprotectedHardLinks() {
  lock_ = open("/tmp/kest-system.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      why_not_ = "/tmp/kest-system.lock stayed taken for 30 s";
      return;
    }
    usleep(100000);
  }
  old_ = ReadFileBytes(kSetting);
  if (old_.empty() || !Set("0")) why_not_ = "fs.protected_hardlinks cannot be changed here";
}

UnprotectedHardLinks::~UnprotectedHardLinks() {
  if (why_not_.empty()) Set(old_);
  if (lock_ >= 0) close(lock_);
}

}  // namespace test_support
