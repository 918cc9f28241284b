// The address recorded before an installation and put back by its rollback,
// against the real registry (under Wine, in a prefix of the test's own).
#include "server_value_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_key.h"
#include "wide_text.h"

namespace {

struct State {
  bool key = false;
  bool value = false;
  DWORD type = 0;
  std::vector<BYTE> bytes;
  bool operator==(const State &other) const {
    return key == other.key && value == other.value && type == other.type && bytes == other.bytes;
  }
};

const std::wstring kKey = WideFromUtf8(kConfigKeyPath);
const std::wstring kValue = WideFromUtf8(kServerValueName);

State Read() {
  State state;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return state;
  state.key = true;
  DWORD size = 0;
  if (RegQueryValueExW(key, kValue.c_str(), nullptr, &state.type, nullptr, &size) == ERROR_SUCCESS) {
    state.value = true;
    state.bytes.resize(size);
    RegQueryValueExW(key, kValue.c_str(), nullptr, &state.type, state.bytes.data(), &size);
  }
  RegCloseKey(key);
  return state;
}

void Write(DWORD type, const std::vector<BYTE> &bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr, 0,
                                           KEY_SET_VALUE, nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, kValue.c_str(), 0, type, bytes.data(),
                                          static_cast<DWORD>(bytes.size())));
  RegCloseKey(key);
}

std::vector<BYTE> Utf16(const std::wstring &text) {
  const auto *bytes = reinterpret_cast<const BYTE *>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

struct Before {
  const char *name;
  bool key;
  bool value;
  DWORD type;
  std::vector<BYTE> bytes;
};

class RecordTest : public testing::TestWithParam<Before> {
 protected:
  void SetUp() override {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey.c_str());
    const Before &before = GetParam();
    if (before.value) {
      Write(before.type, before.bytes);
    } else if (before.key) {
      HKEY key = nullptr;
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr, 0,
                                               KEY_SET_VALUE, nullptr, &key, nullptr));
      RegCloseKey(key);
    }
  }
  void TearDown() override { RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey.c_str()); }
};

// Whatever the installation then stored, the rollback gives back what was there.
TEST_P(RecordTest, RestoresTheStateBeforeTheStore) {
  const State before = Read();
  std::wstring record;
  ASSERT_EQ(ERROR_SUCCESS, RecordServerValue(record));
  Write(REG_SZ, Utf16(L"novo.example"));
  ASSERT_EQ(ERROR_SUCCESS, RestoreServerValue(record));
  EXPECT_EQ(before, Read()) << "record: " << record;
  ASSERT_EQ(ERROR_SUCCESS, RestoreServerValue(record)) << "a second rollback changes nothing";
  EXPECT_EQ(before, Read());
}

INSTANTIATE_TEST_SUITE_P(
    States, RecordTest,
    testing::Values(Before{"NoKey", false, false, 0, {}},
                    Before{"KeyWithoutAddress", true, false, 0, {}},
                    Before{"Address", true, true, REG_SZ, Utf16(L"guardado.example")},
                    Before{"NonAsciiAddress", true, true, REG_SZ, Utf16(L"servidor-\u00e7\u00e3o-\u03a9")},
                    Before{"AnsiBytesWithoutTerminator", true, true, REG_SZ, {'a', 0xE7}},
                    Before{"EmptyValue", true, true, REG_SZ, {}},
                    Before{"OtherType", true, true, REG_EXPAND_SZ, Utf16(L"%SystemRoot%")}),
    [](const testing::TestParamInfo<Before> &info) { return std::string(info.param.name); });

bool Exists(const std::wstring &path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The keys above the product's that the store made go too; one that holds
// something else by then stays.
TEST(RestoreServerValueTest, RemovesTheKeysAboveMadeSince) {
  const std::wstring vendor = L"SOFTWARE\\vandrel";
  const std::wstring product = vendor + L"\\kest";
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, product.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, vendor.c_str());
  ASSERT_FALSE(Exists(vendor));
  std::wstring record;
  ASSERT_EQ(ERROR_SUCCESS, RecordServerValue(record));
  Write(REG_SZ, Utf16(L"novo.example"));
  ASSERT_EQ(ERROR_SUCCESS, RestoreServerValue(record));
  EXPECT_FALSE(Exists(vendor)) << "record: " << record;

  Write(REG_SZ, Utf16(L"novo.example"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, product.c_str(), 0, KEY_SET_VALUE, &key));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"InstallDir", 0, REG_SZ, Utf16(L"C:\\").data(), 8));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RestoreServerValue(record));
  EXPECT_FALSE(Exists(kKey));
  EXPECT_TRUE(Exists(product)) << "a key holding a value of its own stays";
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, product.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, vendor.c_str());
}

TEST(RestoreServerValueTest, RefusesARecordItCannotRead) {
  for (const wchar_t *record : {L"", L"absent", L"absent:4", L"absent:x", L"value", L"value::61", L"value:x:61", L"value:1:6", L"value:1:zz",
                                L"value:1:61G0", L"value:99999999999:61", L"present"}) {
    EXPECT_EQ(ERROR_INVALID_DATA, RestoreServerValue(record)) << record;
  }
}

}  // namespace
