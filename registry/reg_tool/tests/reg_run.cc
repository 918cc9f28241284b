#include "reg_run.h"

#include <gtest/gtest.h>

#include "registry.h"
#include "registry_view.h"

test_support::ProcessResult RunReg(const std::vector<std::string> &args,
                                   const test_support::ProcessOptions &options) {
  std::vector<std::string> argv{REG_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::RunProcess(argv, options);
}

void SeedStore() {
  using namespace std::string_literals;
  const std::string kest = kKestKey;
  ASSERT_EQ(test_support::StoreValue(kest, "server", REG_SZ, "kest.example\0"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(kest, "", REG_SZ, "padrão\0"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(kest + "\\plugins", "count", REG_DWORD, "\x03\0\0\0"s),
            ERROR_SUCCESS);
  const std::string types = "SOFTWARE\\vandrel\\types";
  ASSERT_EQ(test_support::StoreValue(types, "lista", REG_MULTI_SZ, "um\0dois\0\0"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(types, "bytes", REG_BINARY, "\x00\xff\x10\xab"s),
            ERROR_SUCCESS);
  ASSERT_EQ(
      test_support::StoreValue(types, "grande", REG_QWORD, "\xef\xcd\xab\x89\x67\x45\x23\x01"s),
      ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(types, "vazio", REG_NONE, ""), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(types, "caminho", REG_EXPAND_SZ, "%HOME%\\kest\0"s),
            ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(types, "cortado", REG_SZ, "ab\0cd\0"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(types, "curto", REG_DWORD, "\x01\x02"s), ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(types, "invertido", REG_DWORD_BIG_ENDIAN, "\x00\x00\x01\x02"s),
            ERROR_SUCCESS);
  ASSERT_EQ(test_support::StoreValue(types, "estranho", 0x1234, "\x7f"s), ERROR_SUCCESS);
}
