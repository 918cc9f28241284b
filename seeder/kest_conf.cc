// kest_conf: creates the configuration key and, only when it is new, stores
// the default server address. An existing key is left exactly as it is.
#include <cstdio>
#include <optional>
#include <string>

#include "as_one_change.h"
#include "config_key.h"
#include "help_switch.h"
#include "registry_key.h"
#include "registry_messages.h"
#include "standard_streams.h"

namespace {

constexpr char kDefaultServer[] = "localhost";
constexpr char kUsage[] =
    "Uso: kest_conf [OPÇÃO]\n"
    "Cria a chave HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0 e grava nela o endereço "
    "padrão do servidor, localhost, se ela ainda não existir; uma chave que já existe fica como "
    "está.\n"
    "  -h, -?, --help, /?, /h, /help  mostra esta ajuda e sai sem alterar nada\n"
    "                                 (também em maiúsculas)";

// Seeded and seen by every reader, but the disk did not confirm it.
void ReportUnconfirmedChange() {
  if (const std::optional<std::string> warning = RegistryChangeWarning()) {
    PrintErrorLine("kest_conf: AVISO: " + *warning + ".");
  }
}

void ReportFailure(const std::string &path, const char *what, LONG code) {
  PrintErrorLine(std::string("kest_conf: não foi possível ") + what + " HKEY_LOCAL_MACHINE\\" +
                 path + ": " + RegistryFailureReason(code, RegistryIntent::kChanging) + ".");
}

enum class Step { kCreateKey, kStoreValue };

// Creates the key and, when it is new, stores the default in it. A new key
// whose value could not be stored is deleted again: the next run then seeds
// it, where it would otherwise find a key without `server` and leave it so.
LONG CreateAndSeed(const std::string &path, Step *failed) {
  HKEY opened = nullptr;
  DWORD disposition = 0;
  const LONG created = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &opened,
                                       &disposition);
  if (created != ERROR_SUCCESS) return created;
  UniqueKey key(opened);
  if (disposition != REG_CREATED_NEW_KEY) return ERROR_SUCCESS;
  const LONG stored = SetTextValue(key.get(), kServerValueName, kDefaultServer);
  if (stored == ERROR_SUCCESS) return ERROR_SUCCESS;
  key.reset();
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
  *failed = Step::kStoreValue;
  return stored;
}

// Opened as it would be created, so that the same rights are asked for. An
// existing key needs no change: none is begun, and nothing is written.
LONG OpenExistingKey(const std::string &path) {
  HKEY opened = nullptr;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_WRITE, &opened);
  if (result == ERROR_SUCCESS) RegCloseKey(opened);
  return result;
}

int SeedDefaultServer() {
  const std::string path = std::string(kConfigKeyPrefix) + kConfigKeyVersion;
  Step failed = Step::kCreateKey;
  LONG result = OpenExistingKey(path);
  if (result == ERROR_SUCCESS) return 0;
  // A key made meanwhile by another program is told apart by the disposition.
  // A change that could not be kept created nothing, whatever step it reached.
  if (result == ERROR_FILE_NOT_FOUND) {
    result = AsOneChange([&] { return CreateAndSeed(path, &failed); });
    if (result == ERROR_SUCCESS) ReportUnconfirmedChange();
  }
  if (result == ERROR_SUCCESS) return 0;
  const char *what =
      failed == Step::kStoreValue ? "gravar o valor server em" : "abrir ou criar a chave";
  ReportFailure(path, what, result);
  return 1;
}

int PrintUsage() {
  PrintLine(stdout, kUsage);
  if (CloseStandardOutput()) return 0;
  PrintErrorLine("kest_conf: não foi possível escrever o uso na saída padrão.");
  return 1;
}

// As on Windows, "/x" is a switch too.
bool IsSwitch(const std::string &argument) {
  return argument.size() >= 2 && (argument[0] == '-' || argument[0] == '/');
}

// Only one help request, alone, is accepted; the first argument past it is
// named, a switch it does not take as every program of ours names one.
int RefuseArgument(int argc, char *argv[]) {
  const int refused = IsHelpSwitch(argv[1]) && argc > 2 ? 2 : 1;
  const std::string argument = argv[refused];
  if (IsSwitch(argument) && !IsHelpSwitch(argument)) {
    PrintErrorLine("kest_conf: " + UnknownSwitchReason(argument));
  } else {
    PrintErrorLine("kest_conf: argumento não aceito: " + (argument.empty() ? "\"\"" : argument));
  }
  PrintErrorLine(kUsage);
  return kUnknownSwitchStatus;
}

}  // namespace

int main(int argc, char *argv[]) {
  if (argc == 1) return SeedDefaultServer();
  if (argc == 2 && IsHelpSwitch(argv[1])) return PrintUsage();
  return RefuseArgument(argc, argv);
}
