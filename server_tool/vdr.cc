#include "vdr.h"

#include <glibmm/error.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>

#include <optional>

#include "administrator_hint.h"
#include "registry_messages.h"
#include "server_address.h"
#include "store_server_address.h"

namespace {

// Where the installed icon lies as seen from the prefix's bin/.
constexpr char kIconFile[] = "../lib/kest/images/kest.ico";

// A modal box over the window, which waits for its OK.
void ShowMessage(Gtk::Window &parent, Gtk::MessageType type, const std::string &primary,
                 const std::string &secondary) {
  Gtk::MessageDialog dialog(parent, primary, false, type, Gtk::BUTTONS_OK, true);
  dialog.set_title("VDR");
  dialog.set_secondary_text(secondary);
  dialog.run();
}

// The box tells how to get the right in its own words, not the terminal's.
std::string StoreFailureReason(LONG code) {
  if (LacksAdministratorRight(code)) {
    return LackOfAdministratorRightReason() + ".\n\n" + HowToGetTheAdministratorRight();
  }
  return RegistryFailureReason(code, RegistryIntent::kChanging) + ".";
}

}  // namespace

VDR::VDR() {
  try {
    set_icon_from_file(kIconFile);
  } catch (const Glib::Error &) {
    // A missing or unreadable icon leaves the window without one.
  }
}

VDR::VDR(std::string address) : store_result_(StoreServerAddress(address)) {}

LONG VDR::store_result() const { return store_result_; }

void VDR::on_VDRCancel_clicked() { Gtk::Main::quit(); }

void VDR::on_VDRConfirm_clicked() {
  // raw() holds the entry's UTF-8 bytes, stored as they are.
  const std::string address = server_entry->get_text().raw();
  if (const std::optional<AddressRefusal> refusal = ServerAddressRefusal(address)) {
    // The stored address stays; the window stays, for typing one.
    ShowMessage(*this, Gtk::MESSAGE_WARNING,
                "O endereço do servidor " + AddressRefusalReason(*refusal) + ".",
                "Digite o endereço do servidor KEST, por exemplo servidor.exemplo.com.br. Nada "
                "foi gravado.");
    return;
  }
  const LONG result = StoreServerAddress(address);
  if (result != ERROR_SUCCESS) {
    // The window stays, with the text, to retry or cancel.
    ShowMessage(*this, Gtk::MESSAGE_ERROR, "Não foi possível gravar o endereço do servidor.",
                "Motivo: " + StoreFailureReason(result));
    return;
  }
  if (const std::optional<std::string> warning = RegistryChangeWarning()) {
    // Stored all the same: the window closes after it.
    ShowMessage(*this, Gtk::MESSAGE_WARNING,
                "O endereço do servidor foi gravado, mas pode se perder.",
                "Motivo: " + *warning + ".");
  }
  Gtk::Main::quit();
}
