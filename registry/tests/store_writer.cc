// A small program the store tests run as other processes (and as other users):
//   store_writer call OP KEY NAME              one API call, prints "<result>[ <what it read>]"
//   store_writer write-many KEY WRITER COUNT   COUNT values of its own, each also into "shared"
//   store_writer read-many KEY NAME COUNT      reads NAME COUNT times while others write
//   store_writer write-until-killed KEY RUN    stores values until killed, announcing each one
//   store_writer change-until-killed KEY RUN   the same, a value in each of KEY's four subkeys
//                                              and "latest" as one change per round
// Every key is below HKEY_LOCAL_MACHINE; failures go to stderr with exit status 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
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
  HKEY handle = nullptr;
  LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &handle, nullptr);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(handle, name.c_str(), 0, REG_BINARY, Bytes(data),
                          static_cast<DWORD>(data.size()));
  const LONG closed = RegCloseKey(handle);
  return result != ERROR_SUCCESS ? result : closed;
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

int Usage() {
  std::fprintf(stderr,
               "usage: store_writer call OP KEY NAME | write-many KEY WRITER COUNT |"
               " read-many KEY NAME COUNT | write-until-killed KEY RUN |"
               " change-until-killed KEY RUN\n");
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  const bool until_killed = argc == 4 && (std::strcmp(argv[1], "write-until-killed") == 0 ||
                                          std::strcmp(argv[1], "change-until-killed") == 0);
  if (argc != 5 && !until_killed) {
    return Usage();
  }
  const std::string command = argv[1];
  if (command == "call") return RunCall(argv[2], argv[3], argv[4]);
  if (command == "write-many") return WriteMany(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "read-many") return ReadMany(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "write-until-killed") return WriteUntilKilled(argv[2], argv[3]);
  if (command == "change-until-killed") return ChangeUntilKilled(argv[2], argv[3]);
  return Usage();
}
