// Behaviour of the server-address window: Confirm stores the typed address,
// Cancel stores nothing.
#ifndef SERVER_TOOL_VDR_H
#define SERVER_TOOL_VDR_H

#include <string>

#include "registry.h"
#include "vdr_glade_pt.h"

class VDR : public vdr_glade {
 public:
  // The window, for the user to type the address into.
  VDR();
  // Stores `address` at once; the window is built but never shown.
  explicit VDR(std::string address);

  // Result code of the store made by the constructor that takes an address.
  LONG store_result() const;

 protected:
  void on_VDRCancel_clicked() override;
  void on_VDRConfirm_clicked() override;

 private:
  LONG store_result_ = ERROR_SUCCESS;
};

#endif
