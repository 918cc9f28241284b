// A small program the store tests run as other processes (and as other users):
//   store_writer call OP KEY NAME              one API call, prints "<result>[ <what it read>]"
//                                              (walk-values, walk-keys: how many entries)
//   store_writer write-many KEY WRITER COUNT   COUNT values of its own, each also into "shared"
//   store_writer read-many KEY NAME COUNT      reads NAME COUNT times while others write
//   store_writer write-until-killed KEY RUN    stores values until killed, announcing each one
//   store_writer change-until-killed KEY RUN   the same, a value in each of KEY's four subkeys
//                                              and "latest" as one change per round
//   store_writer read-until-killed KEY NAME    reads NAME over and over, saying what was wrong
//   store_writer hold-store FOLDER             holds every file of the store it may open
// Every key is below HKEY_LOCAL_MACHINE; failures go to stderr with exit status 1.
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "registry.h"
#include "registry_change.h"
#include "registry_view.h"
#include "store_value_bytes.h"

namespace {

using test_support::Hex;
using store_test::IsSelfDescribing;
using store_test::SelfDescribingBytes;
using store_test::ValueBytes;

struct Outcome {
  LONG result;
  std::string read;  // what a reading call returned, as text
};

const BYTE *Bytes(const std::string &data) { return reinterpret_cast<const BYTE *>(data.data()); }

LONG Store(const std::string &key, const std::string &name, const std::string &data) {
  return test_support::StoreValue(key, name.c_str(), REG_BINARY, data);
}

Outcome Query(const std::string &key, const std::string &name) {
  HKEY handle = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle);
  if (result != ERROR_SUCCESS) return {result, ""};
  DWORD size = 0;
  std::string data;
  result = RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, nullptr, &size);
  // Another process may grow the value between the two calls.
  while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
    data.resize(size);
    result = RegQueryValueExA(handle, name.c_str(), nullptr, nullptr,
                              reinterpret_cast<BYTE *>(data.data()), &size);
    if (result == ERROR_SUCCESS) {
      data.resize(size);
      break;
    }
  }
  RegCloseKey(handle);
  return {result, data};
}

// Opens `key` with `rights` and runs `use` on the handle.
Outcome WithOpenKey(const std::string &key, REGSAM rights,
                    const std::function<Outcome(HKEY)> &use) {
  HKEY handle = nullptr;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, rights, &handle);
  if (result != ERROR_SUCCESS) return {result, ""};
  Outcome outcome = use(handle);
  RegCloseKey(handle);
  return outcome;
}

Outcome CreateKey(const std::string &key, REGSAM rights) {
  HKEY handle = nullptr;
  DWORD disposition = 0;
  const LONG result =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rights,
                      nullptr, &handle, &disposition);
  if (result != ERROR_SUCCESS) return {result, ""};
  RegCloseKey(handle);
  return {result, disposition == REG_CREATED_NEW_KEY ? "created" : "opened"};
}

using Call = std::function<Outcome(const std::string &key, const std::string &name)>;

// Enumerates from index 0 until the end: how many entries it saw, or the
// first failure.
Outcome Walk(const std::function<LONG(DWORD, char *, DWORD *)> &entry_at) {
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD size = sizeof name;
    const LONG result = entry_at(index, name, &size);
    if (result == ERROR_NO_MORE_ITEMS) return {ERROR_SUCCESS, std::to_string(index)};
    if (result != ERROR_SUCCESS) return {result, "at " + std::to_string(index)};
  }
}

const std::map<std::string, Call> &Calls() {
  static const std::map<std::string, Call> calls = {
      {"store",
       [](const std::string &key, const std::string &name) -> Outcome {
         return {Store(key, name, ValueBytes(name)), ""};
       }},
      {"store-as-one-change",
       [](const std::string &key, const std::string &name) -> Outcome {
         return {winreg::ApplyAsOneChange([&] {
                   const LONG result = Store(key, name, ValueBytes(name));
                   return result != ERROR_SUCCESS ? result : Store(key, "latest", name);
                 }),
                 ""};
       }},
      {"query",
       [](const std::string &key, const std::string &name) {
         Outcome outcome = Query(key, name);
         outcome.read = Hex(outcome.read);
         return outcome;
       }},
      {"open-read",
       [](const std::string &key, const std::string &) {
         return WithOpenKey(key, KEY_READ, [](HKEY) { return Outcome{ERROR_SUCCESS, ""}; });
       }},
      {"open-set",
       [](const std::string &key, const std::string &) {
         return WithOpenKey(key, KEY_SET_VALUE, [](HKEY) { return Outcome{ERROR_SUCCESS, ""}; });
       }},
      {"create-read",
       [](const std::string &key, const std::string &) { return CreateKey(key, KEY_READ); }},
      {"create-write",
       [](const std::string &key, const std::string &) { return CreateKey(key, KEY_WRITE); }},
      {"set-through-read-handle",
       [](const std::string &key, const std::string &name) {
         return WithOpenKey(key, KEY_READ, [&](HKEY handle) {
           const std::string data = ValueBytes(name);
           return Outcome{RegSetValueExA(handle, name.c_str(), 0, REG_BINARY, Bytes(data),
                                         static_cast<DWORD>(data.size())),
                          ""};
         });
       }},
      {"set-in-root",
       [](const std::string &, const std::string &name) {
         const std::string data = ValueBytes(name);
         return Outcome{RegSetValueExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, REG_BINARY, Bytes(data),
                                       static_cast<DWORD>(data.size())),
                        ""};
       }},
      {"delete-value",
       [](const std::string &key, const std::string &name) {
         return WithOpenKey(key, KEY_READ, [&](HKEY handle) {
           return Outcome{RegDeleteValueA(handle, name.c_str()), ""};
         });
       }},
      {"delete-key",
       [](const std::string &key, const std::string &name) {
         return Outcome{RegDeleteKeyA(HKEY_LOCAL_MACHINE, (key + "\\" + name).c_str()), ""};
       }},
      {"enum-values",
       [](const std::string &key, const std::string &) {
         return WithOpenKey(key, KEY_READ, [](HKEY handle) {
           char name[256];
           DWORD size = sizeof name;
           const LONG result =
               RegEnumValueA(handle, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
           return Outcome{result, result == ERROR_SUCCESS ? std::string(name, size) : ""};
         });
       }},
      {"enum-keys",
       [](const std::string &key, const std::string &) {
         return WithOpenKey(key, KEY_READ, [](HKEY handle) {
           char name[256];
           DWORD size = sizeof name;
           const LONG result =
               RegEnumKeyExA(handle, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
           return Outcome{result, result == ERROR_SUCCESS ? std::string(name, size) : ""};
         });
       }},
      {"walk-values",
       [](const std::string &key, const std::string &) {
         return WithOpenKey(key, KEY_READ, [](HKEY handle) {
           return Walk([handle](DWORD index, char *name, DWORD *size) {
             return RegEnumValueA(handle, index, name, size, nullptr, nullptr, nullptr, nullptr);
           });
         });
       }},
      {"walk-keys",
       [](const std::string &key, const std::string &) {
         return WithOpenKey(key, KEY_READ, [](HKEY handle) {
           return Walk([handle](DWORD index, char *name, DWORD *size) {
             return RegEnumKeyExA(handle, index, name, size, nullptr, nullptr, nullptr, nullptr);
           });
         });
       }},
  };
  return calls;
}

int RunCall(const std::string &op, const std::string &key, const std::string &name) {
  const auto call = Calls().find(op);
  if (call == Calls().end()) {
    std::fprintf(stderr, "unknown call %s\n", op.c_str());
    return 1;
  }
  const Outcome outcome = call->second(key, name);
  std::printf("%ld%s%s\n", static_cast<long>(outcome.result), outcome.read.empty() ? "" : " ",
              outcome.read.c_str());
  return 0;
}

int WriteMany(const std::string &key, const std::string &writer, int count) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = writer + "-" + std::to_string(i);
    const LONG own = Store(key, name, ValueBytes(name));
    const LONG shared = Store(key, "shared", SelfDescribingBytes(name));
    if (own != ERROR_SUCCESS || shared != ERROR_SUCCESS) {
      std::fprintf(stderr, "%s: %ld, shared: %ld\n", name.c_str(), static_cast<long>(own),
                   static_cast<long>(shared));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// Before the first writer gets there, key and value may be missing; anything
// else but a whole value is a fault.
int ReadMany(const std::string &key, const std::string &name, int count) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const Outcome outcome = Query(key, name);
    const bool whole = outcome.result == ERROR_SUCCESS && IsSelfDescribing(outcome.read);
    if (!whole && outcome.result != ERROR_FILE_NOT_FOUND) {
      std::fprintf(stderr, "read %d: %ld, %zu bytes\n", i, static_cast<long>(outcome.result),
                   outcome.read.size());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// Says "stored SUBKEY NAME" or "latest NAME" with one write(2) right after the
// call returned success: whatever the parent read was stored.
bool Announce(const std::string &line) {
  return write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// Each round stores a value of its own in one of four subkeys, then puts its
// name into "latest" in KEY, which every round overwrites.
int WriteUntilKilled(const std::string &key, const std::string &run) {
  if (!Announce("ready\n")) return 1;
  for (long i = 0;; ++i) {
    const std::string subkey = key + "\\k" + std::to_string(i % 4);
    const std::string name = run + "-" + std::to_string(i);
    LONG result = Store(subkey, name, ValueBytes(name));
    if (result == ERROR_SUCCESS && !Announce("stored " + subkey + " " + name + "\n")) return 1;
    if (result == ERROR_SUCCESS) result = Store(key, "latest", SelfDescribingBytes(name));
    if (result == ERROR_SUCCESS && !Announce("latest " + name + "\n")) return 1;
    if (result != ERROR_SUCCESS) {
      Announce("failed " + name + " " + std::to_string(result) + "\n");
      return 1;
    }
  }
}

std::string RoundSubkey(const std::string &key, int subkey) {
  return key + "\\k" + std::to_string(subkey);
}

// Each round stores its name's value in the four subkeys k0..k3 and its name
// into "latest", all as one change, then says "changed NAME".
int ChangeUntilKilled(const std::string &key, const std::string &run) {
  if (!Announce("ready\n")) return 1;
  for (long i = 0;; ++i) {
    const std::string name = run + "-" + std::to_string(i);
    const LONG result = winreg::ApplyAsOneChange([&] {
      for (int subkey = 0; subkey < 4; ++subkey) {
        const LONG stored = Store(RoundSubkey(key, subkey), name, ValueBytes(name));
        if (stored != ERROR_SUCCESS) return stored;
      }
      return Store(key, "latest", SelfDescribingBytes(name));
    });
    if (result != ERROR_SUCCESS) {
      Announce("failed " + name + " " + std::to_string(result) + "\n");
      return 1;
    }
    if (!Announce("changed " + name + "\n")) return 1;
  }
}

// Whole values only, or none yet; says "bad RESULT SIZE" for anything else
// and "read COUNT" every thousand reads.
int ReadUntilKilled(const std::string &key, const std::string &name) {
  if (!Announce("ready\n")) return 1;
  for (long i = 1;; ++i) {
    const Outcome outcome = Query(key, name);
    const bool whole = outcome.result == ERROR_SUCCESS && IsSelfDescribing(outcome.read);
    if (!whole && outcome.result != ERROR_FILE_NOT_FOUND &&
        !Announce("bad " + std::to_string(outcome.result) + " " +
                  std::to_string(outcome.read.size()) + "\n")) {
      return 1;
    }
    if (i % 1000 == 0 && !Announce("read " + std::to_string(i) + "\n")) return 1;
  }
}

// Everything another user can do to the files of a store without writing
// them: each file it may open is held open with a shared fcntl lock over the
// whole of it and a shared flock, the store itself also inside an SQLite
// read transaction, and the folder flocked too. New files are taken as they
// appear; each one is announced "held NAME INODE".
class StoreHolder {
 public:
  explicit StoreHolder(std::string folder) : folder_(std::move(folder)) {}
  ~StoreHolder() {
    for (sqlite3 *db : transactions_) sqlite3_close(db);
    for (int fd : fds_) close(fd);
  }

  bool HoldWhatIsNew() {
    DIR *dir = opendir(folder_.c_str());
    if (dir == nullptr) return true;
    bool announced = true;
    while (const dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && !Hold(name)) announced = false;
    }
    closedir(dir);
    return announced;
  }

 private:
  bool Hold(const std::string &name) {
    const std::string path = folder_ + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
      if (fd >= 0) close(fd);
      return true;
    }
    // A store file may first show up as the writer's new version.
    const bool store = name == "HKEY_LOCAL_MACHINE.sqlite3";
    const bool new_file = held_.insert(info.st_ino).second;
    const bool new_store = store && in_transaction_.insert(info.st_ino).second;
    if (!new_file && !new_store) {
      close(fd);
      return true;
    }
    fds_.push_back(fd);
    struct flock whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    fcntl(fd, F_SETLK, &whole);
    flock(fd, LOCK_SH | LOCK_NB);
    if (new_store) HoldReadTransaction(path);
    return Announce("held " + name + " " + std::to_string(info.st_ino) + "\n");
  }

  void HoldReadTransaction(const std::string &path) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    transactions_.push_back(db);
    sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr, nullptr);
  }

  std::string folder_;
  std::set<ino_t> held_;
  std::set<ino_t> in_transaction_;
  std::vector<int> fds_;
  std::vector<sqlite3 *> transactions_;
};

int HoldStore(const std::string &folder) {
  StoreHolder holder(folder);
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) flock(folder_fd, LOCK_SH | LOCK_NB);
  for (;;) {
    if (!holder.HoldWhatIsNew()) return 1;
    usleep(1000);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: store_writer call OP KEY NAME | write-many KEY WRITER COUNT |"
               " read-many KEY NAME COUNT | write-until-killed KEY RUN |"
               " change-until-killed KEY RUN | read-until-killed KEY NAME | hold-store FOLDER\n");
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  const std::set<std::string> two_arguments = {"write-until-killed", "change-until-killed",
                                               "read-until-killed"};
  const bool until_killed = argc == 4 && two_arguments.count(argv[1]) == 1;
  if (argc == 3 && std::strcmp(argv[1], "hold-store") == 0) return HoldStore(argv[2]);
  if (argc != 5 && !until_killed) {
    return Usage();
  }
  const std::string command = argv[1];
  if (command == "call") return RunCall(argv[2], argv[3], argv[4]);
  if (command == "write-many") return WriteMany(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "read-many") return ReadMany(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "write-until-killed") return WriteUntilKilled(argv[2], argv[3]);
  if (command == "change-until-killed") return ChangeUntilKilled(argv[2], argv[3]);
  if (command == "read-until-killed") return ReadUntilKilled(argv[2], argv[3]);
  return Usage();
}
