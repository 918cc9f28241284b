#include "vdr_glade_pt.h"

#include <atkmm/object.h>
#include <gtkmm/alignment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stock.h>

namespace {

constexpr int kWindowWidth = 312;
constexpr int kWindowHeight = 137;
constexpr int kBorder = 5;
constexpr int kSeparatorPadding = 5;
constexpr int kButtonSpacing = 5;
constexpr int kImageLabelSpacing = 2;

Gtk::Entry *MakeServerEntry() {
  auto *entry = Gtk::manage(new Gtk::Entry);
  entry->set_can_focus(true);
  entry->set_visibility(true);
  entry->set_editable(true);
  entry->set_max_length(0);
  entry->set_text("");
  entry->set_has_frame(true);
  entry->set_activates_default(false);  // Enter must not confirm
  // A screen reader names the entry as the frame's caption shows it.
  entry->get_accessible()->set_name("Servidor KEST");
  return entry;
}

Gtk::Label *MakeLabel(const Glib::ustring &text, bool mnemonic, bool markup) {
  auto *label = Gtk::manage(new Gtk::Label(text, mnemonic));
  label->set_use_markup(markup);
  label->set_alignment(0.5, 0.5);
  label->set_padding(0, 0);
  label->set_justify(Gtk::JUSTIFY_LEFT);
  label->set_line_wrap(false);
  label->set_selectable(false);
  return label;
}

Gtk::Frame *MakeServerFrame(Gtk::Entry *entry) {
  auto *entry_alignment = Gtk::manage(new Gtk::Alignment(0.5, 0.5, 1, 1));
  entry_alignment->set_border_width(kBorder);
  entry_alignment->add(*entry);

  auto *frame = Gtk::manage(new Gtk::Frame);
  frame->set_border_width(kBorder);
  frame->set_shadow_type(Gtk::SHADOW_ETCHED_IN);
  frame->set_label_align(0, 0.5);
  frame->set_label_widget(*MakeLabel("<b>Servidor KEST</b>", false, true));
  frame->add(*entry_alignment);
  return frame;
}

// A button showing a stock image beside a mnemonic label.
Gtk::Button *MakeButton(const Gtk::StockID &stock, const Glib::ustring &mnemonic_label) {
  auto *image = Gtk::manage(new Gtk::Image(stock, Gtk::ICON_SIZE_BUTTON));
  image->set_alignment(0.5, 0.5);
  image->set_padding(0, 0);

  auto *box = Gtk::manage(new Gtk::HBox(false, kImageLabelSpacing));
  box->pack_start(*image, Gtk::PACK_SHRINK, 0);
  box->pack_start(*MakeLabel(mnemonic_label, true, false), Gtk::PACK_SHRINK, 0);

  auto *alignment = Gtk::manage(new Gtk::Alignment(0.5, 0.5, 0, 0));
  alignment->add(*box);

  auto *button = Gtk::manage(new Gtk::Button);
  button->set_can_focus(true);
  button->set_relief(Gtk::RELIEF_NORMAL);
  button->add(*alignment);
  return button;
}

Gtk::HButtonBox *MakeButtonRow(Gtk::Button *cancel, Gtk::Button *confirm) {
  auto *row = Gtk::manage(new Gtk::HButtonBox(Gtk::BUTTONBOX_END, kButtonSpacing));
  row->set_border_width(kBorder);
  row->pack_start(*cancel, Gtk::PACK_EXPAND_WIDGET, 0);
  row->pack_start(*confirm, Gtk::PACK_EXPAND_WIDGET, 0);
  return row;
}

Gtk::VBox *MakeMainBox(Gtk::Frame *frame, Gtk::HButtonBox *button_row) {
  auto *main_box = Gtk::manage(new Gtk::VBox(false, 0));
  main_box->set_border_width(kBorder);
  main_box->pack_start(*frame, Gtk::PACK_EXPAND_WIDGET, 0);
  main_box->pack_start(*Gtk::manage(new Gtk::HSeparator), Gtk::PACK_SHRINK, kSeparatorPadding);
  main_box->pack_start(*button_row, Gtk::PACK_SHRINK, 0);
  return main_box;
}

}  // namespace

GlademmData::GlademmData(const Glib::RefPtr<Gtk::AccelGroup> &accel_group)
    : accel_group_(accel_group) {}

vdr_glade::vdr_glade()
    : Gtk::Window(Gtk::WINDOW_TOPLEVEL),
      glade_data(new GlademmData(get_accel_group())),
      server_entry(MakeServerEntry()) {
  auto *cancel = MakeButton(Gtk::StockID("gtk-cancel"), "_Cancelar");
  auto *confirm = MakeButton(Gtk::StockID("gtk-apply"), "C_onfirmar");
  auto *main_box = MakeMainBox(MakeServerFrame(server_entry), MakeButtonRow(cancel, confirm));

  set_size_request(kWindowWidth, kWindowHeight);
  set_title("VDR");
  set_modal(false);
  set_position(Gtk::WIN_POS_CENTER);
  set_resizable(false);
  property_destroy_with_parent() = false;
  add(*main_box);
  // The window itself shows only when the main loop runs with it.
  main_box->show_all();

  cancel->signal_clicked().connect(sigc::mem_fun(*this, &vdr_glade::on_VDRCancel_clicked));
  confirm->signal_clicked().connect(sigc::mem_fun(*this, &vdr_glade::on_VDRConfirm_clicked));
}

vdr_glade::~vdr_glade() { delete glade_data; }
