#include "reg_run.h"

#include <gtest/gtest.h>

#include "registry.h"

void StoreValue(const std::string &path, const std::string &name, DWORD type,
                const std::string &bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

test_support::ProcessResult RunReg(const std::vector<std::string> &args,
                                   const test_support::ProcessOptions &options) {
  std::vector<std::string> argv{REG_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::RunProcess(argv, options);
}

void SeedStore() {
  using namespace std::string_literals;
  const std::string kest = kKestKey;
  StoreValue(kest, "server", REG_SZ, "kest.example\0"s);
  StoreValue(kest, "", REG_SZ, "padrão\0"s);
  StoreValue(kest + "\\plugins", "count", REG_DWORD, "\x03\0\0\0"s);
  const std::string types = "SOFTWARE\\vandrel\\types";
  StoreValue(types, "lista", REG_MULTI_SZ, "um\0dois\0\0"s);
  StoreValue(types, "bytes", REG_BINARY, "\x00\xff\x10\xab"s);
  StoreValue(types, "grande", REG_QWORD, "\xef\xcd\xab\x89\x67\x45\x23\x01"s);
  StoreValue(types, "vazio", REG_NONE, "");
  StoreValue(types, "caminho", REG_EXPAND_SZ, "%HOME%\\kest\0"s);
  StoreValue(types, "cortado", REG_SZ, "ab\0cd\0"s);
  StoreValue(types, "curto", REG_DWORD, "\x01\x02"s);
  StoreValue(types, "invertido", REG_DWORD_BIG_ENDIAN, "\x00\x00\x01\x02"s);
  StoreValue(types, "estranho", 0x1234, "\x7f"s);
}
