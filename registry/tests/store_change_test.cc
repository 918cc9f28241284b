// ApplyAsOneChange: the calls inside are one change, kept whole or undone whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "registry.h"
#include "registry_change.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::DumpKey;
using test_support::ReadValue;
using test_support::StoredValue;
using test_support::TempStore;
using winreg::ApplyAsOneChange;

const std::string kChild = kKey + "\\child";

LONG SetText(const std::string &path, const char *name, const std::string &text) {
  return test_support::StoreValue(path, name, REG_SZ, text + '\0');
}

StoredValue Text(const std::string &text) { return {REG_SZ, text + '\0'}; }

// Before each case: kKey holds server = "old".
class OneChange : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetText(kKey, "server", "old"), ERROR_SUCCESS);
    before_ = DumpKey("SOFTWARE");
    bytes_ = store_.FileBytes();
  }
  // Changes server, adds a key with a value, deletes nothing.
  static LONG ChangeSome() {
    LONG result = SetText(kKey, "server", "new");
    if (result == ERROR_SUCCESS) result = SetText(kChild, "port", "8080");
    return result;
  }
  void ExpectNothingChanged() {
    EXPECT_EQ(DumpKey("SOFTWARE"), before_);
    EXPECT_TRUE(store_.FileBytes() == bytes_) << "the store file changed";
  }

  TempStore store_;
  std::string before_;
  std::string bytes_;
};

TEST_F(OneChange, KeepsEveryCallWhenItSucceeds) {
  ASSERT_EQ(ApplyAsOneChange(ChangeSome), ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(kKey, "server"), Text("new"));
  EXPECT_EQ(ReadValue(kChild, "port"), Text("8080"));
}

TEST_F(OneChange, CallsInsideSeeWhatTheEarlierOnesDid) {
  const LONG result = ApplyAsOneChange([] {
    const LONG changed = ChangeSome();
    EXPECT_EQ(ReadValue(kChild, "port"), Text("8080"));
    EXPECT_EQ(ReadValue(kKey, "server"), Text("new"));
    return changed;
  });
  EXPECT_EQ(result, ERROR_SUCCESS);
}

TEST_F(OneChange, AnotherProcessSeesNoneOfItUntilItEnds) {
  CallOutput during;
  ASSERT_EQ(ApplyAsOneChange([&] {
              const LONG result = ChangeSome();
              during = CallInAnotherProcess("query", kChild, "port");
              return result;
            }),
            ERROR_SUCCESS);
  EXPECT_EQ(during.result, ERROR_FILE_NOT_FOUND);
  const CallOutput after = CallInAnotherProcess("query", kChild, "port");
  EXPECT_EQ(after.result, ERROR_SUCCESS);
  EXPECT_EQ(after.read, test_support::Hex(std::string("8080") + '\0'));
}

struct FailedEnding {
  const char *test_name;
  LONG (*ending)();  // what the change does after its calls
  LONG result;       // what ApplyAsOneChange returns
};

void PrintTo(const FailedEnding &ending, std::ostream *out) { *out << ending.test_name; }

const FailedEnding kFailedEndings[] = {
    {"ReturnsAnError", [] { return LONG{ERROR_FILE_NOT_FOUND}; }, ERROR_FILE_NOT_FOUND},
    {"Throws", []() -> LONG { throw std::runtime_error("no"); }, ERROR_REGISTRY_IO_FAILED},
    {"RunsOutOfMemory", []() -> LONG { throw std::bad_alloc(); }, ERROR_NOT_ENOUGH_MEMORY},
};

class OneChangeThatFails : public OneChange, public testing::WithParamInterface<FailedEnding> {};

TEST_P(OneChangeThatFails, ChangesNothingAtAll) {
  const LONG result = ApplyAsOneChange([] {
    const LONG changed = ChangeSome();
    return changed != ERROR_SUCCESS ? changed : GetParam().ending();
  });
  EXPECT_EQ(result, GetParam().result);
  ExpectNothingChanged();
}

INSTANTIATE_TEST_SUITE_P(Endings, OneChangeThatFails, testing::ValuesIn(kFailedEndings),
                         [](const testing::TestParamInfo<FailedEnding> &info) {
                           return std::string(info.param.test_name);
                         });

// A change inside another is undone alone when it fails.
TEST_F(OneChange, NestedChangeThatFailsUndoesOnlyItself) {
  LONG inner = ERROR_SUCCESS;
  const LONG result = ApplyAsOneChange([&] {
    inner = ApplyAsOneChange([] {
      SetText(kKey, "server", "inner");
      return LONG{ERROR_ACCESS_DENIED};
    });
    return SetText(kChild, "port", "8080");
  });
  EXPECT_EQ(inner, ERROR_ACCESS_DENIED);
  EXPECT_EQ(result, ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(kKey, "server"), Text("old"));
  EXPECT_EQ(ReadValue(kChild, "port"), Text("8080"));
}

// Another thread's call waits for the change to end, and is not part of it:
// it stays when the change is undone.
TEST_F(OneChange, AnotherThreadsCallWaitsAndStaysOutOfIt) {
  std::atomic<bool> other_started{false};
  std::atomic<bool> change_ended{false};
  LONG other_result = -1;
  bool other_waited = false;
  std::thread other;
  const LONG result = ApplyAsOneChange([&] {
    ChangeSome();
    other = std::thread([&] {
      other_started = true;
      other_result = SetText(kKey, "other", "thread");
      other_waited = change_ended;
    });
    while (!other_started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    change_ended = true;
    return LONG{ERROR_BUSY};
  });
  other.join();
  EXPECT_EQ(result, ERROR_BUSY);
  EXPECT_EQ(other_result, ERROR_SUCCESS);
  EXPECT_TRUE(other_waited) << "the other thread's call ended inside the change";
  EXPECT_EQ(ReadValue(kKey, "server"), Text("old"));
  EXPECT_EQ(ReadValue(kKey, "other"), Text("thread"));
  EXPECT_FALSE(test_support::KeyExists(kChild));
}

}  // namespace
}  // namespace store_test
