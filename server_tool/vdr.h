// Behaviour of the server-address window: Confirm stores the typed address,
// Cancel stores nothing.
#ifndef SERVER_TOOL_VDR_H
#define SERVER_TOOL_VDR_H

#include "administrator_request.h"
#include "registry.h"
#include "vdr_glade_pt.h"

class VDR : public vdr_glade {
 public:
  // The window, for the user to type the address into.
  VDR();

 protected:
  void on_VDRCancel_clicked() override;
  void on_VDRConfirm_clicked() override;
  // Not while an administrator is being asked: the answer would store after the window.
  bool on_delete_event(GdkEventAny *event) override;

 private:
  void ShowStoreFailure(const std::string &reason);
  void CloseAfterStore(const std::string &warning);
  void TakeAdministratorsAnswer(const AdministratorAnswer &answer);

  bool asking_administrator_ = false;
};

#endif
