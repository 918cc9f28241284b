// A store file that is not our database, or a damaged one: nothing is ever
// written into it, the file keeps every byte it had, and reading a damaged
// part fails with an error code.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "own_mount.h"
#include "registry.h"
#include "registry_store.h"
#include "registry_view.h"
#include "store_helper.h"
#include "store_sqlite.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::ReadValue;
using test_support::StoredValue;
using test_support::ReadFileBytes;
using test_support::TempStore;

constexpr size_t kPageSize = 4096;  // SQLite's default, which the stand-in keeps
// Where the stand-in's schema puts the roots of its tables and indexes.
constexpr size_t kKeysTablePage = 2;
constexpr size_t kValuesTablePage = 5;  // an interior page once a few values are in
constexpr size_t kValuesIndexPage = 6;

size_t PageOffset(size_t page) { return (page - 1) * kPageSize; }

// A new file in the store's place, as every writer puts one: a file is never
// changed in place while it is the store.
void WriteBytes(const std::string &file, const std::string &bytes) {
  const std::string next = file + ".test";
  std::ofstream(next, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(std::rename(next.c_str(), file.c_str()), 0);
}

std::string Garbage(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char &byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string Overwritten(std::string file, size_t offset, const std::string &bytes) {
  EXPECT_GE(file.size(), offset + bytes.size());
  return file.replace(offset, bytes.size(), bytes);
}

// A real store, several pages long, made by another process.
void WriteRealStore(int values) {
  EXPECT_EQ(RunHelper({"write-many", kKey, "w", std::to_string(values)}).exit_status, 0);
}

// What calls that only read may answer.
enum class Reads {
  kFail,           // the file as a whole is unusable: every call fails
  kFailOrAgree,    // a damaged part fails; the rest answers as the sound store did
  kUnchecked,      // only integrity_check sees the damage: reads find what the pages hold
};

struct Damage {
  const char *test_name;
  Reads reads;
  // Turns the sound store (made before, with its bytes given) into the damaged one.
  std::function<void(const TempStore &, const std::string &sound)> make;
};

void PrintTo(const Damage &damage, std::ostream *out) { *out << damage.test_name; }

void Replace(const TempStore &s, const std::string &bytes) { WriteBytes(s.file(), bytes); }

const Damage kDamages[] = {
    {"Garbage", Reads::kFail,
     [](const TempStore &s, const std::string &) { Replace(s, Garbage(3 * kPageSize)); }},
    {"TextFile", Reads::kFail,
     [](const TempStore &s, const std::string &) { Replace(s, "server=localhost\n"); }},
    {"TruncatedToHalf", Reads::kFailOrAgree,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, sound.substr(0, sound.size() / 2 + 100));
     }},
    {"TruncatedToItsFirstPage", Reads::kFail,
     [](const TempStore &s, const std::string &sound) { Replace(s, sound.substr(0, kPageSize)); }},
    {"FileHeaderMagicOverwritten", Reads::kFail,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, Overwritten(sound, 0, Garbage(16)));
     }},
    {"FileHeaderPageSizeOverwritten", Reads::kFail,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, Overwritten(sound, 16, std::string("\x00\x07", 2)));
     }},
    {"SchemaPageHeaderOverwritten", Reads::kFail,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, Overwritten(sound, 100, std::string(8, '\xff')));
     }},
    {"KeysTablePageHeaderOverwritten", Reads::kFail,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, Overwritten(sound, PageOffset(kKeysTablePage), std::string(12, '\xff')));
     }},
    {"ValuesTableChildPointerOverwritten", Reads::kFailOrAgree,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, Overwritten(sound, PageOffset(kValuesTablePage) + 8,
                              std::string("\x7f\xff\xff\xff", 4)));
     }},
    {"ValuesIndexCellPointersOverwritten", Reads::kFailOrAgree,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, Overwritten(sound, PageOffset(kValuesIndexPage) + 8, std::string(32, '\x7f')));
     }},
    // Structurally sound, so quick_check passes, but the index no longer
    // matches its table: the kind of damage a writer must still refuse.
    {"ValuesIndexPageFromAnOlderCopy", Reads::kUnchecked,
     [](const TempStore &s, const std::string &sound) {
       WriteRealStore(12);  // more values than the sound copy holds, in the same index page
       const std::string newer = ReadFileBytes(s.file());
       const size_t page = PageOffset(kValuesIndexPage);
       Replace(s, Overwritten(newer, page, sound.substr(page, kPageSize)));
       ASSERT_EQ(QuickCheck(s.file()), "ok");
       ASSERT_NE(IntegrityCheck(s.file()), "ok");
     }},
    {"ForeignDatabase", Reads::kFail,
     [](const TempStore &s, const std::string &) {
       const std::string foreign = s.folder() + "/foreign";
       ASSERT_EQ(ExecuteSql(foreign,
                            "CREATE TABLE settings(name TEXT, value TEXT);"
                            "INSERT INTO settings VALUES('server', 'localhost');"),
                 "");
       ASSERT_EQ(std::rename(foreign.c_str(), s.file().c_str()), 0);
     }},
    {"OurSchemaInANewerVersion", Reads::kFail,
     [](const TempStore &s, const std::string &sound) {
       Replace(s, Overwritten(sound, 60, std::string("\x00\x00\x00\x02", 4)));  // user_version
     }},
    {"DirectoryInPlaceOfTheFile", Reads::kFail,
     [](const TempStore &s, const std::string &) {
       ASSERT_EQ(unlink(s.file().c_str()), 0);
       ASSERT_EQ(mkdir(s.file().c_str(), 0755), 0);
     }},
};

// What a call finds, for comparing before and after it: the file's bytes, or
// that a directory stands where it should be.
std::string Snapshot(const TempStore &store) {
  struct stat info;
  if (stat(store.file().c_str(), &info) != 0) return "missing";
  if (S_ISDIR(info.st_mode)) return "directory";
  return ReadFileBytes(store.file());
}

// The folder's entries besides the store: writers add their lock and keep the
// version the latest change replaced, nothing else stays.
std::set<std::string> OtherEntries(const TempStore &store) {
  std::set<std::string> entries;
  DIR *dir = opendir(store.folder().c_str());
  if (dir == nullptr) return entries;
  while (const dirent *entry = readdir(dir)) entries.insert(entry->d_name);
  closedir(dir);
  for (const char *expected : {".", "..", "HKEY_LOCAL_MACHINE.sqlite3",
                               "HKEY_LOCAL_MACHINE.sqlite3.lock", "HKEY_LOCAL_MACHINE.sqlite3.old"}) {
    entries.erase(expected);
  }
  return entries;
}

// A call, run in a process of its own or in this one, and what it answered.
struct Call {
  const char *name;
  bool writes;  // it changes the store whatever the store holds
  std::function<std::string()> run;  // the result and what it read, as text
};

std::string InAnotherProcess(const char *call) {
  const CallOutput output = CallInAnotherProcess(call, kKey, "w-1");
  return std::to_string(output.result) + " " + output.read;
}

std::string Answer(LONG result, const std::string &read = "") {
  return std::to_string(result) + " " + (result == ERROR_SUCCESS ? read : "");
}

const std::string kDamaged = Answer(ERROR_BADDB);

std::vector<Call> CallsInOtherProcesses() {
  std::vector<Call> calls;
  for (const char *call : {"store", "set-in-root", "delete-key"}) {
    calls.push_back({call, true, [call] { return InAnotherProcess(call); }});
  }
  // delete-value goes through a handle without the right to: refused before the store.
  for (const char *call : {"create-write", "create-read", "open-read", "query", "enum-values",
                           "enum-keys", "delete-value"}) {
    calls.push_back({call, false, [call] { return InAnotherProcess(call); }});
  }
  return calls;
}

std::string EnumKey() {
  char name[256];
  DWORD size = sizeof name;
  const LONG result =
      RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
  return Answer(result, std::string(name, result == ERROR_SUCCESS ? size : 0));
}

std::string EnumValue() {
  char name[256];
  DWORD size = sizeof name;
  const LONG result =
      RegEnumValueA(HKEY_LOCAL_MACHINE, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
  return Answer(result, std::string(name, result == ERROR_SUCCESS ? size : 0));
}

std::string QueryValue() {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key);
  if (result != ERROR_SUCCESS) return Answer(result);
  std::string data(16384, '\0');
  DWORD size = static_cast<DWORD>(data.size());
  result = RegQueryValueExA(key, "w-1", nullptr, nullptr, reinterpret_cast<BYTE *>(data.data()),
                            &size);
  RegCloseKey(key);
  return Answer(result, data.substr(0, size));
}

std::string OpenKey(REGSAM rights, bool create) {
  HKEY key = nullptr;
  const LONG result = create ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr,
                                               REG_OPTION_NON_VOLATILE, rights, nullptr, &key,
                                               nullptr)
                             : RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, rights, &key);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return Answer(result);
}

const BYTE kServer[] = "localhost";

std::vector<Call> CallsInThisProcess() {
  return {
      {"RegSetValueExA", true,
       [] {
         return Answer(
             RegSetValueExA(HKEY_LOCAL_MACHINE, "server", 0, REG_SZ, kServer, sizeof kServer));
       }},
      {"RegDeleteValueA", true, [] { return Answer(RegDeleteValueA(HKEY_LOCAL_MACHINE, "w-1")); }},
      {"RegDeleteKeyA", true,
       [] { return Answer(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey.c_str())); }},
      {"RegCreateKeyExA", false, [] { return OpenKey(KEY_WRITE, true); }},
      {"RegOpenKeyExA", false, [] { return OpenKey(KEY_READ, false); }},
      {"RegQueryValueExA", false, QueryValue},
      {"RegEnumKeyExA", false, EnumKey},
      {"RegEnumValueA", false, EnumValue},
  };
}

class DamagedStore : public testing::TestWithParam<Damage> {
 protected:
  // Each call's answer on the sound store, then the damage.
  void MakeDamage(const std::vector<Call> &calls) {
    WriteRealStore(6);
    for (const Call &call : calls) sound_.push_back(call.run());
    GetParam().make(store_, ReadFileBytes(store_.file()));
    before_ = Snapshot(store_);
  }

  void ExpectEveryCallRefusedOrSound(const std::vector<Call> &calls) {
    MakeDamage(calls);
    for (size_t i = 0; i < calls.size(); ++i) {
      const Call &call = calls[i];
      const std::string answer = call.run();
      if (call.writes || GetParam().reads == Reads::kFail) {
        EXPECT_EQ(answer, kDamaged) << call.name;
      } else if (GetParam().reads == Reads::kFailOrAgree) {
        EXPECT_TRUE(answer == kDamaged || answer == sound_[i])
            << call.name << " answered " << answer << ", the sound store " << sound_[i];
      }
      EXPECT_TRUE(Snapshot(store_) == before_) << "the store changed after " << call.name;
      EXPECT_EQ(OtherEntries(store_), std::set<std::string>()) << "after " << call.name;
    }
  }

  TempStore store_;
  std::vector<std::string> sound_;
  std::string before_;
};

// Each call as the first one a process makes on the file.
TEST_P(DamagedStore, EveryCallInAProcessOfItsOwnIsRefusedOrSoundAndChangesNothing) {
  ExpectEveryCallRefusedOrSound(CallsInOtherProcesses());
}

// All calls, one after the other, in one process.
TEST_P(DamagedStore, EveryCallInOneProcessIsRefusedOrSoundAndChangesNothing) {
  ExpectEveryCallRefusedOrSound(CallsInThisProcess());
}

INSTANTIATE_TEST_SUITE_P(StoreDamages, DamagedStore, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage> &info) {
                           return std::string(info.param.test_name);
                         });

// A writer that finds the store damaged names the file, for reg to tell.
TEST(StoreDamagedFile, IsNamedAsTheProblem) {
  TempStore store;
  WriteRealStore(6);
  WriteBytes(store.file(), Garbage(3 * kPageSize));
  EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "server", 0, REG_SZ, kServer, sizeof kServer),
            ERROR_BADDB);
  const std::optional<winreg::StoreProblem> problem = winreg::LastStoreProblem();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->path, store.file());
  EXPECT_EQ(problem->reason, winreg::StoreProblemReason::kDamaged);
}

// A process that met a store it could not use (damaged, or held busy by
// another for longer than the wait) uses it as soon as it is sound again.
TEST(StoreDamagedMeanwhile, IsUsedAgainByTheNextCallOnceSound) {
  TempStore store;
  WriteRealStore(6);
  const std::string sound = ReadFileBytes(store.file());
  WriteBytes(store.file(), Garbage(sound.size()));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key), ERROR_BADDB);
  WriteBytes(store.file(), sound);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// A 0-byte file is what the earlier design left between creating a store and
// its first commit, and SQLite itself takes it for an empty database: it
// counts as a new store, not damage.
TEST(StoreEmptyFile, CountsAsANewStore) {
  TempStore store;
  mkdir(store.folder().c_str(), 0755);
  WriteBytes(store.file(), "");
  ASSERT_EQ(CallInAnotherProcess("store", kKey, "server").result, ERROR_SUCCESS);
  EXPECT_EQ(ReadValue(kKey, "server"), (StoredValue{REG_BINARY, ValueBytes("server")}));
  EXPECT_EQ(IntegrityCheck(store.file()), "ok");
}

}  // namespace
}  // namespace store_test

namespace store_test {
namespace {

// What the store's writer keeps in its lock file about the file it made
// last, its size, times and the sum of its bytes: as it reads after the
// medium changed bytes under that file, which changes none of them (the
// test's own write changed the change time, which the record gets back).
void KeepWritersRecordOf(const TempStore &store, const std::string &record_before) {
  struct stat info;
  ASSERT_EQ(stat(store.file().c_str(), &info), 0);
  char text[129];
  std::snprintf(text, sizeof text, "ino=%llu %lld %lld.%09ld %lld.%09ld ",
                static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
                static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec,
                static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
  const size_t sum = record_before.find("sum=");
  ASSERT_NE(sum, std::string::npos) << record_before;
  std::string record = text + record_before.substr(sum);
  ASSERT_EQ(record.size(), record_before.size());
  const int lock = open((store.file() + ".lock").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(pwrite(lock, record.data(), record.size(), 0), static_cast<ssize_t>(record.size()));
  close(lock);
}

// A page of a store our writer made goes bad on the medium: the next write
// finds it by the sum of its copy, refuses, and the store keeps every byte.
TEST(DamageOnTheMedium, IsFoundInTheCopyAndNeverWrittenIntoANewVersion) {
  TempStore store;
  WriteRealStore(300);
  const std::string sound = ReadFileBytes(store.file());
  const size_t pages = sound.size() / kPageSize;
  ASSERT_GT(pages, 8U);
  struct stat before;
  ASSERT_EQ(stat(store.file().c_str(), &before), 0);
  const std::string record = ReadFileBytes(store.file() + ".lock");
  // An early page, which the change itself does not read.
  const int file = open(store.file().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  const std::string damage = Garbage(kPageSize);
  ASSERT_EQ(pwrite(file, damage.data(), damage.size(), PageOffset(kValuesIndexPage + 2)),
            static_cast<ssize_t>(damage.size()));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(futimens(file, times), 0);
  close(file);
  KeepWritersRecordOf(store, record);
  const std::string damaged = ReadFileBytes(store.file());

  EXPECT_EQ(CallInAnotherProcess("store", kKey, "after-damage").result, ERROR_BADDB);
  EXPECT_TRUE(ReadFileBytes(store.file()) == damaged) << "the damaged store was written";
}

// The same medium attached again as another loop device: every file on it
// keeps its inode, size and times, and gets another device number.
class LoopMedium {
 public:
  explicit LoopMedium(const TempStore &store)
      : image_(store.Beside("medium.img")), mount_point_(store.Beside("medium")) {
    ready_ = mkdir(mount_point_.c_str(), 0755) == 0 &&
             Shell("truncate -s 32M '" + image_ + "' && mkfs.ext4 -q -F '" + image_ + "'");
  }
  ~LoopMedium() {
    for (const std::string &device : devices_) Shell("losetup -d " + device);
    rmdir(mount_point_.c_str());
    unlink(image_.c_str());
  }
  LoopMedium(const LoopMedium &) = delete;
  LoopMedium &operator=(const LoopMedium &) = delete;

  const std::string &image() const { return image_; }

  // Attaches the image to a loop device no earlier attachment used, mounts it
  // in a mount namespace of a child's own with WINREG_DIR in it, and runs
  // `scenario` there; what it returned, or "" when loop devices or mounts
  // are not to be had.
  std::string Run(const std::function<std::string()> &scenario) {
    if (!ready_) return "";
    if (!devices_.empty() && !Attach(Beside("placeholder.img"), true)) return "";
    if (!Attach(image_, false)) return "";
    const std::string device = devices_.back();
    return test_support::InOwnMount(
        mount_point_,
        [&] { return mount(device.c_str(), mount_point_.c_str(), "ext4", 0, nullptr) == 0; },
        scenario);
  }

 private:
  static bool Shell(const std::string &command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
  }
  std::string Beside(const std::string &name) const { return image_ + "." + name; }

  // Keeps every device attached until the end, so that the next one differs.
  bool Attach(const std::string &image, bool placeholder) {
    if (placeholder && !Shell("truncate -s 1M '" + image + "'")) return false;
    const std::string listing = Beside("device");
    Shell("losetup -f --show '" + image + "' > '" + listing + "'");
    std::string device = ReadFileBytes(listing);
    unlink(listing.c_str());
    if (placeholder) unlink(image.c_str());  // the attached device keeps it
    if (device.empty()) return false;
    device.pop_back();  // its newline
    devices_.push_back(device);
    return true;
  }

  std::string image_;
  std::string mount_point_;
  std::vector<std::string> devices_;
  bool ready_ = false;
};

// A byte inside a value changed on the medium, found the next time a writer
// copies the store, whatever device number the medium has by then.
TEST(DamageOnTheMedium, IsFoundOnTheSameMediumAttachedAsAnotherDevice) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, for loop devices";
  TempStore store;
  LoopMedium medium(store);
  const std::string marker(3000, 'M');
  const std::string made = medium.Run([&marker] {
    return std::to_string(test_support::StoreValue(kKey, "marked", REG_BINARY, marker));
  });
  if (made.empty()) GTEST_SKIP() << "no loop device or mount to be had here";
  ASSERT_EQ(made, "0");
  std::string image = ReadFileBytes(medium.image());
  const size_t at = image.find(marker);
  ASSERT_NE(at, std::string::npos) << "the value is not on the medium";
  ASSERT_EQ(image.find(marker, at + 1), std::string::npos) << "the value is on it once";
  image[at + marker.size() / 2] = 'X';
  test_support::WriteFileBytes(medium.image(), image);

  const std::string answer = medium.Run([] {
    return std::to_string(test_support::StoreValue(kKey, "after", REG_SZ, std::string("x", 2)));
  });
  EXPECT_EQ(answer, std::to_string(ERROR_BADDB)) << "a write on the damaged store";
}

}  // namespace
}  // namespace store_test
