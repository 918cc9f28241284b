#include "vdr.h"

#include <glibmm/error.h>
#include <gtkmm/main.h>
#include <gtkmm/messagedialog.h>

#include <optional>

#include "administrator_hint.h"
#include "administrator_request.h"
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

void VDR::on_VDRCancel_clicked() { Gtk::Main::quit(); }

bool VDR::on_delete_event(GdkEventAny *event) {
  return asking_administrator_ || vdr_glade::on_delete_event(event);
}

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
  // Whoever may store does, unasked; only a missing right is asked for.
  const LONG result = StoreServerAddress(address);
  if (LacksAdministratorRight(result) &&
      AskAdministratorToStore(address, [this](const AdministratorAnswer &answer) {
        TakeAdministratorsAnswer(answer);
      })) {
    asking_administrator_ = true;
    set_sensitive(false);
    return;
  }
  if (result != ERROR_SUCCESS) return ShowStoreFailure(StoreFailureReason(result));
  CloseAfterStore(RegistryChangeWarning().value_or(""));
}

void VDR::TakeAdministratorsAnswer(const AdministratorAnswer &answer) {
  asking_administrator_ = false;
  set_sensitive(true);
  server_entry->grab_focus();  // lost while the window took no input
  switch (answer.kind) {
    case AdministratorAnswer::Kind::kStored:
      return CloseAfterStore(answer.reason);
    case AdministratorAnswer::Kind::kNotStored:
      return ShowStoreFailure(answer.reason + ".");
    case AdministratorAnswer::Kind::kNotGiven:
      return ShowStoreFailure(LackOfAdministratorRightReason() +
                              ", e o direito de administrador não foi dado (a senha foi "
                              "recusada, o pedido foi cancelado ou não há quem o peça).\n\n" +
                              HowToGetTheAdministratorRight());
  }
}

// The window stays, with the text, to retry or cancel.
void VDR::ShowStoreFailure(const std::string &reason) {
  ShowMessage(*this, Gtk::MESSAGE_ERROR, "Não foi possível gravar o endereço do servidor.",
              "Motivo: " + reason);
}

// Stored, though maybe not for good when `warning` says why; the window closes.
void VDR::CloseAfterStore(const std::string &warning) {
  if (!warning.empty()) {
    ShowMessage(*this, Gtk::MESSAGE_WARNING,
                "O endereço do servidor foi gravado, mas pode se perder.",
                "Motivo: " + warning + ".");
  }
  Gtk::Main::quit();
}
