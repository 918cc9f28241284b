// Test helper: reads or sets the stored server address through the registry API.
//   server_value get        prints the value's bytes without its NUL; exit 3 when absent
//   server_value set TEXT   stores TEXT as a REG_SZ, as vdr would
#include <cstdio>
#include <cstring>
#include <string>

#include "config_key.h"
#include "registry_messages.h"
#include "registry_view.h"

namespace {

constexpr int kAbsent = 3;

int PrintServerValue() {
  const auto value = test_support::ReadValue(kConfigKeyPath, kServerValueName);
  if (!value) return kAbsent;
  if (value->type != REG_SZ || value->bytes.empty() || value->bytes.back() != '\0') {
    std::fprintf(stderr, "server_value: not a REG_SZ text (type %u, %zu bytes)\n",
                 static_cast<unsigned>(value->type), value->bytes.size());
    return 1;
  }
  std::fwrite(value->bytes.data(), 1, value->bytes.size() - 1, stdout);
  return 0;
}

int StoreServerValue(const char *text) {
  const LONG result = test_support::StoreValue(kConfigKeyPath, kServerValueName, REG_SZ,
                                               std::string(text) + '\0');
  if (result == ERROR_SUCCESS) return 0;
  std::fprintf(stderr, "server_value: %s\n",
               RegistryFailureReason(result, RegistryIntent::kChanging).c_str());
  return 1;
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "get") == 0) return PrintServerValue();
  if (argc == 3 && std::strcmp(argv[1], "set") == 0) return StoreServerValue(argv[2]);
  std::fputs("usage: server_value get | server_value set TEXT\n", stderr);
  return 2;
}
