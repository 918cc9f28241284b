#include "administrator_hint.h"

std::string HowToGetTheAdministratorRight() {
  return "Abra o VDR pelo atalho Servidor KEST do menu Iniciar, que pede a confirmação de um "
         "administrador, ou grave o endereço em um Prompt de Comando aberto com Executar como "
         "administrador: " +
         CommandThatStoresWithoutWindow();
}

// In a command prompt that already runs as administrator.
std::string CommandThatStoresWithoutWindow() { return "vdr.exe ENDEREÇO"; }
