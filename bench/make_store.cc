// make_store SHAPE: fills the store WINREG_DIR names, in one change, with
//   keysN     N keys below SOFTWARE\bench, one 16-byte value each
//   valuesN   N values in the one key SOFTWARE\wide
//   mbN       N values of 1 MiB below SOFTWARE\big
// and, in every shape, SOFTWARE\x with server = "host" and ten values v0..v9,
// the key the scale benchmark reads, writes and enumerates.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "registry.h"
#include "registry_change.h"

namespace {

LONG Put(const std::string &path, const std::string &name, const std::string &bytes) {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(key, name.c_str(), 0, REG_BINARY,
                          reinterpret_cast<const BYTE *>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  return result;
}

std::string Numbered(const char *prefix, long i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%06ld", prefix, i);
  return name;
}

LONG Fill(const std::string &shape, long count) {
  LONG result = Put("SOFTWARE\\x", "server", "host");
  for (int i = 0; i < 10 && result == ERROR_SUCCESS; ++i) {
    result = Put("SOFTWARE\\x", "v" + std::to_string(i), std::string(16, 'v'));
  }
  for (long i = 0; i < count && result == ERROR_SUCCESS; ++i) {
    if (shape == "keys") {
      result = Put("SOFTWARE\\bench\\" + Numbered("k", i), "v", std::string(16, 'k'));
    } else if (shape == "values") {
      result = Put("SOFTWARE\\wide", Numbered("v", i), std::string(16, 'w'));
    } else {
      result = Put("SOFTWARE\\big", Numbered("b", i), std::string(1 << 20, 'b'));
    }
  }
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  const char *shapes[] = {"keys", "values", "mb"};
  for (const char *shape : shapes) {
    const size_t length = std::strlen(shape);
    if (argc == 2 && std::strncmp(argv[1], shape, length) == 0) {
      const long count = std::atol(argv[1] + length);
      const LONG result = winreg::ApplyAsOneChange([&] { return Fill(shape, count); });
      if (result == ERROR_SUCCESS) return 0;
      std::fprintf(stderr, "make_store: %ld\n", static_cast<long>(result));
      return 1;
    }
  }
  std::fprintf(stderr, "uso: make_store keysN|valuesN|mbN\n");
  return 2;
}
