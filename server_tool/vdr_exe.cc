// vdr: stores the KEST server address given as the one argument, or opens a
// window to type it in.
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <cstring>
#include <string>

#include "config_key.h"
#include "user_text.h"
#include "vdr.h"

namespace {

constexpr char kUsage[] =
    "Uso: vdr [OPÇÃO DO GTK...] [ENDEREÇO]\n"
    "Com um ENDEREÇO, grava-o como endereço do servidor KEST e termina sem abrir janela.\n"
    "Sem argumentos, abre uma janela para digitar o endereço.\n"
    "As opções do GTK (por exemplo --display=TELA) vêm antes do endereço.\n";

// No host name begins with a hyphen, so these never name a server.
// The toolkit's own --help-gtk and --help-all included: it leaves them to us.
bool IsHelpRequest(const char *argument) {
  return std::strncmp(argument, "--help", 6) == 0 || std::strcmp(argument, "-h") == 0;
}

int ReportStore(LONG result) {
  if (result == ERROR_SUCCESS) return 0;
  ShowFailureLine("vdr: não foi possível gravar o endereço do servidor: " +
                  RegistryErrorText(result) + ".");
  return 1;
}

// The window is built but never shown; the constructor stores the address.
int StoreFromCommandLine(const std::string &address) {
  auto *window = new VDR(address);
  const LONG result = window->store_result();
  delete window;
  return ReportStore(result);
}

int RunWindow() {
  auto *window = new VDR;
  Gtk::Main::run(*window);
  delete window;
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  // Takes the toolkit's own options out first and, unlike Gtk::Main, does not
  // end the process when no display can be opened.
  const bool display_opened = gtk_init_check(&argc, &argv);
  if (argc == 2 && IsHelpRequest(argv[1])) {
    ShowRequestedText(kUsage);
    return 0;
  }
  // Scripts, installers and remote shells have no display: store all the same.
  if (argc == 2 && !display_opened) return ReportStore(WriteKDB(argv[1]));

  Gtk::Main toolkit(argc, argv);  // without a display: the toolkit's message, status 1
  if (argc == 2) return StoreFromCommandLine(argv[1]);
  return RunWindow();
}
