#include "administrator_hint.h"

std::string HowToGetTheAdministratorRight() {
  return "Confirmar pede a senha de um administrador pelo agente de autenticação do polkit da "
         "sessão; ou grave o endereço em um terminal com: " + CommandThatStoresWithoutWindow();
}

std::string CommandThatStoresWithoutWindow() { return "sudo vdr ENDEREÇO"; }
