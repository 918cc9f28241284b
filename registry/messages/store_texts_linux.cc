// The stand-in keeps the registry in one file that the user can find and look at.
#include <stdlib.h>
#include <sys/statvfs.h>

#include "registry_store.h"
#include "store_texts.h"

namespace {

std::string StoreFolder() {
  const std::string file = winreg::StoreFilePath();
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// What a recorded path is to the user. The store's lock, its next version and
// the like are its own business: the user is told of the folder that holds them.
enum class StorePart { kFolder, kFile, kWorkFile, kElsewhere };

StorePart PartOf(const std::string &path) {
  if (path == winreg::StoreFilePath()) return StorePart::kFile;
  const std::string folder = StoreFolder();
  if (path == folder) return StorePart::kFolder;
  if (path.rfind(folder + "/", 0) == 0) return StorePart::kWorkFile;
  return StorePart::kElsewhere;
}

// "o arquivo do Registro …" for the store's file; for anything else, the
// folder that holds it.
std::string StoreFileOrFolder(const std::string &path) {
  return PartOf(path) == StorePart::kFile ? "o arquivo do Registro " + path
                                          : "a pasta do Registro " + StoreFolder();
}

// As StoreFileOrFolder, or "a pasta …" for a path outside the store's folder.
std::string Named(const std::string &path) {
  return PartOf(path) == StorePart::kElsewhere ? "a pasta " + path : StoreFileOrFolder(path);
}

// Whether the user chose the store's folder with WINREG_DIR: only then is
// pointing it elsewhere a remedy. sudo, pkexec and the package's scripts drop
// it, so advice to set it where it is not set would store where nothing reads.
bool FolderChosenByUser() {
  const char *folder = getenv("WINREG_DIR");
  return folder != nullptr && *folder != '\0';
}

// sudo drops WINREG_DIR too: a command run as root names the chosen folder
// again, else it would work on the machine-wide store.
std::string AsRoot(const std::string &command) {
  return FolderChosenByUser() ? "sudo WINREG_DIR=" + StoreFolder() + " " + command
                              : "sudo " + command;
}

std::string DamagedFileReason(const std::string &path) {
  return "o arquivo do Registro " + path +
         " está danificado ou não é um banco de dados do Registro; nada foi alterado nele; "
         "restaure-o de uma cópia de segurança, ou mova-o para outro lugar, crie um novo com " +
         AsRoot("kest_conf") + " e grave de novo o endereço do servidor com " +
         AsRoot("vdr ENDEREÇO");
}

// A link in the folder's place is undone by putting there the folder it leads
// to (or, when WINREG_DIR chose the link, by naming that folder); one in a
// file's place, by putting the file itself there; one in the place of the
// writers' lock, which is made again when missing, by removing it.
std::string SymbolicLinkFix(const std::string &path) {
  switch (PartOf(path)) {
    case StorePart::kFile:
      return "ponha no lugar dele o arquivo a que ele leva";
    case StorePart::kWorkFile:
      return "apague o link (sudo rm " + path + "); o Registro cria o arquivo de novo";
    case StorePart::kFolder:
    case StorePart::kElsewhere:
      break;
  }
  return FolderChosenByUser() ? "aponte WINREG_DIR para a pasta a que ele leva"
                              : "ponha no lugar dele a pasta a que ele leva";
}

std::string SymbolicLinkReason(const std::string &path) {
  const std::string fix = SymbolicLinkFix(path);
  return "o Registro não usa " + path +
         ", que é um link simbólico: ele poderia levar a um arquivo de outro dono; " + fix;
}

// A folder on the way that belongs to another user (a home folder) is not
// given to root: the store goes elsewhere. The default's way is the system's
// own, where a folder of another owner is the fault.
std::string OtherOwnerReason(const std::string &path) {
  switch (PartOf(path)) {
    case StorePart::kFile:
      return "o Registro não usa " + path +
             ", que não pertence ao root nem a este usuário; se o arquivo for mesmo do Registro, "
             "torne o root dono dele (sudo chown root:root " + path + ")";
    case StorePart::kWorkFile:
      return "o Registro não usa a pasta " + StoreFolder() +
             ", em que um arquivo de trabalho do Registro pertence a outro usuário; torne o root "
             "dono da pasta e do que ela contém (sudo chown -R root:root " + StoreFolder() + ")";
    case StorePart::kElsewhere:
      return "o Registro não usa a pasta " + path +
             ", que fica no caminho até a pasta do Registro e não pertence ao root nem a "
             "este usuário; " +
             (FolderChosenByUser() ? "aponte WINREG_DIR para uma pasta fora dela"
                                   : "torne o root dono dela (sudo chown root:root " + path + ")");
    case StorePart::kFolder:
      break;
  }
  return "o Registro não usa " + path +
         ", que não pertence ao root nem a este usuário; se a pasta for mesmo do Registro, "
         "torne o root dono dela (sudo chown root:root " + path + ")";
}

// A plain file in the folder's place is no folder; what is in a file's place
// may be a folder, a pipe or a device.
std::string WrongKindReason(const std::string &path) {
  switch (PartOf(path)) {
    case StorePart::kFile:
      return "o Registro não usa " + path +
             ", que não é um arquivo comum, como deveria ser; mova-o para outro lugar";
    case StorePart::kWorkFile:
      return "o Registro não usa a pasta " + StoreFolder() +
             ", em que um arquivo de trabalho do Registro não é um arquivo comum; mova para outro "
             "lugar o que nela não for arquivo comum";
    case StorePart::kFolder:
    case StorePart::kElsewhere:
      break;
  }
  return "o Registro não usa " + path + ", que não é uma pasta, como deveria ser; " +
         (FolderChosenByUser() ? "aponte WINREG_DIR para uma pasta"
                               : "mova-o para outro lugar (a pasta é criada na próxima gravação)");
}

std::string ReadOnlyReason(const std::string &path) {
  return StoreFileOrFolder(path) +
         " está em um sistema de arquivos somente leitura; nada foi alterado; monte-o para "
         "leitura e gravação" +
         (FolderChosenByUser() ? " ou aponte WINREG_DIR para outra pasta" : "");
}

// A reader the system refuses. Every user reads the store: its folder is
// 0755, its file 0644, and every user passes through the folders on the way
// (or, where WINREG_DIR chose a private one, the store goes elsewhere).
std::string NoReadAccessReason(const std::string &path) {
  switch (PartOf(path)) {
    case StorePart::kFile:
      return "acesso negado ao arquivo do Registro " + path +
             "; permita a todos lê-lo (sudo chmod 0644 " + path + ")";
    case StorePart::kFolder:
    case StorePart::kWorkFile:
      return "acesso negado à pasta do Registro " + StoreFolder() +
             "; permita a todos lê-la (sudo chmod 0755 " + StoreFolder() + ")";
    case StorePart::kElsewhere:
      break;
  }
  return "acesso negado à pasta " + path + ", no caminho até a pasta do Registro; " +
         (FolderChosenByUser() ? "aponte WINREG_DIR para uma pasta fora dela"
                               : "permita a todos passar por ela (sudo chmod o+x " + path + ")");
}

// Inodes run out apart from space (df -i beside df -h): each asks another
// remedy. The store reports both alike; the folder's file system tells which.
std::string DiskFullReason() {
  const std::string folder = StoreFolder();
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) == 0 && disk.f_favail == 0 && disk.f_files != 0) {
    return "não há inodes livres (df -i) no sistema de arquivos da pasta do Registro " + folder +
           "; nada foi alterado; apague arquivos de que não precisa nesse sistema de arquivos e "
           "tente novamente";
  }
  return "não há espaço livre no disco da pasta do Registro " + folder +
         "; nada foi alterado; libere espaço nesse disco e tente novamente";
}

// The writers hold the lock file open: fuser names them.
std::string BusyReason() {
  return "outro programa está alterando o Registro há mais de 10 segundos; tente novamente (sudo "
         "fuser -v " + winreg::StoreFilePath() + ".lock mostra qual; o fuser vem no pacote psmisc)";
}

}  // namespace

std::string LackOfAdministratorRightReason() {
  return "acesso negado; são necessários direitos de administrador (root) para alterar as "
         "configurações da máquina";
}

std::string AccessDeniedForChangeReason() {
  return LackOfAdministratorRightReason() + "; execute com " +
         (FolderChosenByUser() ? AsRoot("seguido do comando") : "sudo");
}

std::string DamagedStoreReason() { return DamagedFileReason(winreg::StoreFilePath()); }

std::string StoreIoFailureReason() {
  return "falha de leitura ou gravação no arquivo do Registro " + winreg::StoreFilePath();
}

std::optional<std::string> StoreProblemText(LONG code, RegistryIntent intent) {
  using winreg::StoreProblemReason;
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  if (!problem || problem->code != code) return std::nullopt;
  const std::string &path = problem->path;
  switch (problem->reason) {
    case StoreProblemReason::kSymbolicLink:
      return SymbolicLinkReason(path);
    case StoreProblemReason::kOtherOwner:
      return OtherOwnerReason(path);
    case StoreProblemReason::kWritableByOthers:
      return "o Registro não usa " + path +
             ", que outros usuários podem alterar; tire deles a permissão de escrita (sudo chmod "
             "go-w " + path + ")";
    case StoreProblemReason::kWrongKind:
      return WrongKindReason(path);
    case StoreProblemReason::kNoAccess:
      return intent == RegistryIntent::kChanging ? AccessDeniedForChangeReason()
                                                 : NoReadAccessReason(path);
    case StoreProblemReason::kDamaged:
      return DamagedFileReason(path);
    case StoreProblemReason::kReadOnlyFileSystem:
      return ReadOnlyReason(path);
    case StoreProblemReason::kDiskFull:
      // The path may be a copy the store was making: the user frees space in the folder.
      return DiskFullReason();
    case StoreProblemReason::kBusy:
      return BusyReason();
    case StoreProblemReason::kInputOutput:
      // "em" and the article of "o arquivo …" or "a pasta …" make "no" or "na".
      return "falha de leitura ou gravação n" + Named(path);
    case StoreProblemReason::kNotDurable:
      return "a alteração foi feita e já está visível, mas o sistema não confirmou a gravação de " +
             path + " em disco; ela pode se perder em uma queda de energia";
  }
  return "o Registro não pôde usar " + Named(path);
}

bool LacksAdministratorRight(LONG code) {
  if (code != ERROR_ACCESS_DENIED) return false;
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  return !problem || problem->code != code ||
         problem->reason == winreg::StoreProblemReason::kNoAccess;
}

std::optional<std::string> RegistryChangeWarning() {
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  if (!problem || problem->reason != winreg::StoreProblemReason::kNotDurable) return std::nullopt;
  return StoreProblemText(ERROR_SUCCESS, RegistryIntent::kChanging);
}
