// reg copy /s stopped midway by SIGKILL: the destination is the whole copy
// or is not there at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "reg_run.h"
#include "registry_view.h"
#include "temp_store.h"

namespace {

constexpr char kSource[] = "SOFTWARE\\origem";
constexpr char kDestination[] = "SOFTWARE\\destino";

// A tree large enough that copying it takes a while.
void StoreLargeTree() {
  for (int k = 0; k < 40; ++k) {
    const std::string key =
        std::string(kSource) + "\\k" + std::to_string(k / 8) + "\\s" + std::to_string(k);
    for (int v = 0; v < 25; ++v) {
      ASSERT_EQ(test_support::StoreValue(key, ("v" + std::to_string(v)).c_str(), REG_BINARY,
                                         std::string(2000, static_cast<char>('a' + v))),
                ERROR_SUCCESS);
    }
  }
}

// The source's dump as the destination's would read if the copy were whole.
std::string AsCopied(std::string dump) {
  const std::string from = kSource;
  for (size_t at = dump.find(from); at != std::string::npos; at = dump.find(from, at + 1))
    dump.replace(at, from.size(), kDestination);
  return dump;
}

void SleepMicroseconds(long microseconds) {
  timespec pause{microseconds / 1000000, (microseconds % 1000000) * 1000};
  nanosleep(&pause, nullptr);
}

TEST(RegCopy, KilledMidwayCopiesAllOrNothing) {
  test_support::TempStore store;
  StoreLargeTree();
  const std::string whole = AsCopied(test_support::DumpKey(kSource));
  int whole_copies = 0;
  int no_copies = 0;
  // Stopped ever later, from before it starts until it has ended twice (a
  // busy machine only makes it later); the steps grow with the delay.
  for (long delay = 0; whole_copies < 2 && delay < 20000000; delay += 2000 + delay / 8) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(REG_PATH, REG_PATH, "copy", "HKLM\\SOFTWARE\\origem", "HKLM\\SOFTWARE\\destino", "/s",
            "/f", static_cast<char *>(nullptr));
      _exit(127);
    }
    SleepMicroseconds(delay);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    const std::string now = test_support::DumpKey(kDestination);
    if (now.empty()) {
      ++no_copies;
    } else {
      EXPECT_EQ(now, whole) << "stopped after " << delay << " µs";
      ++whole_copies;
      ASSERT_EQ(RunReg({"delete", "HKLM\\SOFTWARE\\destino", "/f"}).exit_status, 0);
    }
  }
  EXPECT_GT(no_copies, 0);
  EXPECT_EQ(whole_copies, 2);
}

}  // namespace
