// vdr: stores the KEST server address given as the one argument, or opens a
// window to type it in.
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "administrator_hint.h"
#include "asking_user.h"
#include "given_arguments.h"
#include "help_switch.h"
#include "registry_messages.h"
#include "server_address.h"
#include "standard_streams.h"
#include "store_server_address.h"
#include "user_text.h"
#include "vdr.h"

namespace {

constexpr char kUsage[] =
    "Uso: vdr [OPÇÃO DO GTK...] [ENDEREÇO]\n"
    "Com um ENDEREÇO, grava-o como endereço do servidor KEST e termina sem abrir janela.\n"
    "Sem argumentos, ou com dois ou mais, abre uma janela para digitar o endereço.\n"
    "As opções do GTK (por exemplo --display=TELA) vêm antes do endereço. Um endereço não\n"
    "pode estar em branco, começar com hífen nem com /?, ser /h ou /help, ter caracteres de\n"
    "controle (tabulação, quebra de linha) ou fora da página de código 1252 do Windows,\n"
    "nem passar de 1023 bytes.\n"
    "  -h, -?, --help, /?, /h, /help  mostra esta ajuda e sai sem gravar nada\n"
    "                                 (também em maiúsculas)";

enum class Request { kHelp, kUnknownOption, kStore, kWindow };

struct CommandLine {
  Request request;
  std::string argument;  // the address to store, or the option refused
};

// The toolkit's own --help-gtk and --help-all included: it leaves them to us.
bool IsHelpRequest(const std::string &argument) {
  return IsHelpSwitch(argument) || argument == "--help-gtk" || argument == "--help-all";
}

// Before "--", an argument that begins with a hyphen or with "/?", or is
// "/h" or "/help", is an option: no address is one. The toolkit drops a "--"
// that no hyphen follows, so those are help requests even after one.
bool IsOption(const std::string &argument) {
  return argument.rfind('-', 0) == 0 || argument.rfind("/?", 0) == 0 ||
         IsWindowsHelpSwitch(argument);
}

CommandLine ParseCommandLine(int argc, char *argv[]) {
  std::vector<std::string> addresses;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (options_ended || !IsOption(argument)) {
      addresses.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else {
      return {IsHelpRequest(argument) ? Request::kHelp : Request::kUnknownOption, argument};
    }
  }
  if (addresses.size() == 1) return {Request::kStore, addresses.front()};
  return {Request::kWindow, ""};
}

int PrintUsage() {
  if (ShowRequestedText(kUsage)) return 0;
  ShowFailureLine("vdr: não foi possível escrever o uso na saída padrão.");
  return 1;
}

int RefuseOption(const std::string &option) {
  ShowFailureLine("vdr: " + UnknownSwitchReason(option) + "\n" + kUsage);
  return kUnknownSwitchStatus;
}

// What GTK would say in English, with the way to store without a window.
int RefuseWithoutDisplay() {
  const char *chosen = gdk_get_display_arg_name();
  if (chosen == nullptr) chosen = std::getenv("DISPLAY");
  const std::string which = chosen != nullptr && *chosen != '\0'
                                ? std::string("não foi possível abrir a tela ") + chosen
                                : "a variável DISPLAY não está definida";
  ShowFailureLine("vdr: não há tela gráfica para abrir a janela (" + which +
                  "); para gravar sem janela, use: " + CommandThatStoresWithoutWindow() + ".");
  return 1;
}

// The rule, on the text the person gave: on Windows, main() may have got
// another.
std::optional<AddressRefusal> GivenAddressRefusal(const std::string &address) {
  if (ArgumentsLostCharacters()) return AddressRefusal::kOutsideCodePage;
  return ServerAddressRefusal(ArgumentAsUtf8(address));
}

int RefuseAddress(AddressRefusal refusal) {
  ShowFailureLine("vdr: o endereço do servidor " + AddressRefusalReason(refusal) +
                  "; nada foi gravado.");
  return 1;
}

int ReportStore(LONG result) {
  if (result == ERROR_SUCCESS) {
    // Stored and seen by every reader, but the disk did not confirm it.
    if (const std::optional<std::string> warning = RegistryChangeWarning()) {
      PrintErrorLine("vdr: AVISO: " + *warning + ".");
    }
    return 0;
  }
  ShowFailureLine("vdr: não foi possível gravar o endereço do servidor: " +
                  RegistryFailureReason(result, RegistryIntent::kChanging) + ".");
  return 1;
}

// A service's or SYSTEM's window station: a window there waits for a click
// that never comes.
int RefuseWindowNobodySees() {
  ShowFailureLine(std::string("vdr: ninguém vê as janelas desta sessão, e sem um único ENDEREÇO o "
                              "vdr abriria uma; nada foi gravado.\n") + kUsage);
  return kUnknownSwitchStatus;  // a command line vdr cannot use here, as an unknown switch
}

int RefuseAskingUser(const std::string &reason) {
  ShowFailureLine("vdr: a janela não abre com os direitos do root: " + reason + ".");
  return 1;
}

int RunWindow() {
  auto *window = new VDR;
  Gtk::Main::run(*window);
  delete window;
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  ReserveStandardStreams();
  // As root for another user, no toolkit runs before the window drops to that
  // user: its options, modules and settings could load code into root's
  // process. Otherwise the toolkit's options come off the command line here,
  // without opening any display.
  const bool for_another_user = RunsForAnotherUser();
  if (!for_another_user) gtk_parse_args(&argc, &argv);
  const CommandLine command = ParseCommandLine(argc, argv);
  if (command.request == Request::kHelp) return PrintUsage();
  if (command.request == Request::kUnknownOption) return RefuseOption(command.argument);
  if (command.request == Request::kStore) {
    if (const std::optional<AddressRefusal> refusal = GivenAddressRefusal(command.argument))
      return RefuseAddress(*refusal);
    return ReportStore(StoreServerAddress(command.argument));
  }

  if (!WindowsCanBeSeen()) return RefuseWindowNobodySees();
  std::string failure;
  if (!BecomeTheAskingUser(&failure)) return RefuseAskingUser(failure);
  // Takes the toolkit's options, if any are left, and unlike Gtk::Main does
  // not end the process when no display can be opened.
  if (!gtk_init_check(&argc, &argv)) return RefuseWithoutDisplay();
  Gtk::Main toolkit(argc, argv);
  return RunWindow();
}
