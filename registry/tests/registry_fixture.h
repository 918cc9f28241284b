// A place of its own in the registry for each API case, and small helpers
// over the API. The same source builds on Linux (our stand-in, a fresh store
// in a temporary WINREG_DIR per case) and on Windows (the platform's registry,
// a key of its own per case under HKLM\SOFTWARE\winreg-tests, removed after).
#ifndef REGISTRY_TESTS_REGISTRY_FIXTURE_H
#define REGISTRY_TESTS_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "registry.h"
#ifndef _WIN32
#include "temp_store.h"
#endif

namespace registry_tests {

// Owns one open key handle and closes it when done.
class KeyHandle {
 public:
  KeyHandle() = default;
  explicit KeyHandle(HKEY key) : key_(key) {}
  ~KeyHandle();
  KeyHandle(KeyHandle &&other) noexcept : key_(other.release()) {}
  KeyHandle &operator=(KeyHandle &&other) noexcept;
  KeyHandle(const KeyHandle &) = delete;
  KeyHandle &operator=(const KeyHandle &) = delete;

  HKEY get() const { return key_; }
  // Where an API call stores a new handle; the old one is closed first.
  HKEY *out();
  HKEY release();

 private:
  HKEY key_ = nullptr;
};

// The case's own key, open with every right, and its path below
// HKEY_LOCAL_MACHINE. Made when a case starts, gone when it ends.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  HKEY base() const { return base_.get(); }
  const std::string &path() const { return path_; }

 private:
#ifndef _WIN32
  test_support::TempStore store_;  // a fresh store of the case's own
#endif
  std::string path_;
  KeyHandle base_;
};

// Creates (or opens) `path` below `parent`; the disposition when asked.
LONG CreateKey(HKEY parent, const char *path, KeyHandle *key, DWORD *disposition = nullptr);
LONG OpenKey(HKEY parent, const char *path, REGSAM access, KeyHandle *key);
bool KeyExists(HKEY parent, const char *path);
// Creates every one of `paths`; the first failure, if any.
LONG CreateKeys(HKEY parent, const std::vector<std::string> &paths);

LONG SetValue(HKEY key, const char *name, DWORD type, const std::string &data);
// Stores each name with its own name as REG_SZ data, in order.
LONG SetValues(HKEY key, const std::vector<std::string> &names);

struct StoredValue {
  LONG result = ERROR_SUCCESS;
  DWORD type = REG_NONE;
  std::string data;
};
// Asks for the size first, then reads exactly that much.
StoredValue QueryValue(HKEY key, const char *name);

// Names as enumeration reports them, in its order.
std::vector<std::string> SubkeyNames(HKEY key);
std::vector<std::string> ValueNames(HKEY key);

// Every key below `key`, by its path, with its values' names, types and data:
// two trees are alike when their descriptions are.
std::string DescribeTree(HKEY key);

// A chain of `levels` keys called `name` below `parent`, one level per call
// (Wine takes no long paths in one call), each with a value.
LONG CreateChain(HKEY parent, const std::string &name, size_t levels);

// Bytes of a given length whose pattern does not repeat at any power of two.
std::string PatternBytes(size_t size);

// A case where Wine does not do what Microsoft documents. The case still
// expects the documented result; its name ends in "_WineDiffers" so that a
// run under Wine tells these failures from real ones.
constexpr char kWineDiffersSuffix[] = "_WineDiffers";

// RegDeleteTreeA of a handle's own key, refused for want of a right.
constexpr char kWineEmptiesPartly[] =
    "Wine deletes the subkeys one call at a time before it finds that the handle may not "
    "delete the values";

// Every table case has a `name` and a `wine_differs` note (null when Wine
// agrees with the documentation).
template <typename Case>
std::string CaseLabel(const testing::TestParamInfo<Case> &info) {
  return std::string(info.param.name) +
         (info.param.wine_differs != nullptr ? kWineDiffersSuffix : "");
}

// Failures name the case rather than dump its bytes.
template <typename Case>
auto operator<<(std::ostream &out, const Case &c) -> decltype(void(c.wine_differs), out << c.name) {
  return out << c.name;
}

// A single case on its own key.
class ApiTest : public testing::Test {
 protected:
  Sandbox sandbox_;
};

// A table of cases, each on its own key.
template <typename Case>
class ApiTable : public testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    const char *note = this->GetParam().wine_differs;
    if (note != nullptr && this->HasFailure()) {
      std::printf("[  MARKED  ] Wine is known to differ here: %s\n", note);
    }
  }
  Sandbox sandbox_;
};

}  // namespace registry_tests

#endif
