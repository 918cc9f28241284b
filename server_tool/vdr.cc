#include "vdr.h"

#include <glibmm/error.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>

#include <optional>

#include "config_key.h"
#include "administrator_hint.h"
#include "registry_messages.h"
#include "server_address.h"

namespace {

// Where the installed icon lies as seen from the prefix's bin/.
constexpr char kIconFile[] = "../lib/kest/images/kest.ico";

}  // namespace

VDR::VDR() {
  try {
    set_icon_from_file(kIconFile);
  } catch (const Glib::Error &) {
    // A missing or unreadable icon leaves the window without one.
  }
}

VDR::VDR(std::string address) : store_result_(WriteKDB(std::move(address))) {}

LONG VDR::store_result() const { return store_result_; }

void VDR::on_VDRCancel_clicked() { Gtk::Main::quit(); }

void VDR::on_VDRConfirm_clicked() {
  // raw() holds the entry's UTF-8 bytes, stored as they are.
  const std::string address = server_entry->get_text().raw();
  if (IsBlankAddress(address)) {
    ShowBlankAddress();  // the stored address stays; the window stays, for typing one
    return;
  }
  const LONG result = WriteKDB(address);
  if (result != ERROR_SUCCESS) {
    ShowStoreFailure(result);  // the window stays, with the text, to retry or cancel
    return;
  }
  if (const std::optional<std::string> warning = RegistryChangeWarning()) {
    ShowUnconfirmedStore(*warning);  // stored all the same: the window closes after it
  }
  Gtk::Main::quit();
}

void VDR::ShowBlankAddress() {
  Gtk::MessageDialog dialog(*this, "O endereço do servidor está vazio.", false,
                            Gtk::MESSAGE_WARNING, Gtk::BUTTONS_OK, true);
  dialog.set_title("VDR");
  dialog.set_secondary_text(
      "Digite o endereço do servidor KEST, por exemplo servidor.exemplo.com.br. Nada foi gravado.");
  dialog.run();
}

void VDR::ShowStoreFailure(LONG code) {
  Gtk::MessageDialog dialog(*this, "Não foi possível gravar o endereço do servidor.", false,
                            Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, true);
  dialog.set_title("VDR");
  // The box tells how to get the right in its own words, not the terminal's.
  const std::string reason =
      LacksAdministratorRight(code)
          ? LackOfAdministratorRightReason() + ".\n\n" + HowToGetTheAdministratorRight()
          : RegistryFailureReason(code, RegistryIntent::kChanging) + ".";
  dialog.set_secondary_text("Motivo: " + reason);
  dialog.run();
}

void VDR::ShowUnconfirmedStore(const std::string &warning) {
  Gtk::MessageDialog dialog(*this, "O endereço do servidor foi gravado, mas pode se perder.", false,
                            Gtk::MESSAGE_WARNING, Gtk::BUTTONS_OK, true);
  dialog.set_title("VDR");
  dialog.set_secondary_text("Motivo: " + warning + ".");
  dialog.run();
}
