#include "administrator_hint.h"

std::string HowToGetTheAdministratorRight() {
  return "Abra o VDR pelo item Servidor KEST do menu, que pede a senha de um administrador, "
         "ou grave o endereço em um terminal com: " + CommandThatStoresWithoutWindow();
}

std::string CommandThatStoresWithoutWindow() { return "sudo vdr ENDEREÇO"; }
