// A writer killed at any moment leaves a sound store that still holds every
// value whose call had returned success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "registry.h"
#include "store_helper.h"
#include "store_sqlite.h"
#include "store_value_bytes.h"
#include "temp_store.h"

namespace store_test {
namespace {

using test_support::TempStore;

const std::string kCrashKey = "SOFTWARE\\vandrel\\kest\\crash";
const std::string kChangeKey = "SOFTWARE\\vandrel\\kest\\change";
constexpr int kKills = 300;
constexpr int kChangeKills = 150;
// Long enough to land anywhere in opening the store and a few commits.
constexpr int kMaxKillDelayUs = 25000;
constexpr int kSubkeys = 4;             // store_writer spreads its own values over k0..k3
constexpr DWORD kLargestValue = 16384;  // ValueBytes never gives more

struct Acknowledged {
  std::string subkey;
  std::string name;
};

// What store_writer announced, over all its runs.
struct Announced {
  std::vector<Acknowledged> stored;
  bool any_latest = false;
  // The name last announced as put into "latest" and those stored since: the
  // names "latest" may hold.
  std::set<std::string> possible_latest;
};

// Lines "stored SUBKEY NAME", "latest NAME", or "failed NAME RESULT".
void ParseAnnouncements(const std::string &printed, Announced *announced) {
  std::istringstream lines(printed);
  std::string word;
  std::string name;
  while (lines >> word) {
    if (word == "stored") {
      Acknowledged value;
      lines >> value.subkey >> value.name;
      announced->stored.push_back(value);
      announced->possible_latest.insert(value.name);
    } else if (word == "latest") {
      lines >> name;
      announced->any_latest = true;
      announced->possible_latest = {name};
    } else {
      std::string rest;
      std::getline(lines, rest);
      FAIL() << "the writer said: " << word << rest;
    }
  }
}

std::string SubkeyOf(const std::string &base, long index) {
  return base + "\\k" + std::to_string(index % kSubkeys);
}
std::string SubkeyOf(long index) { return SubkeyOf(kCrashKey, index); }

std::string NameOf(int kill, long index) {
  return "r" + std::to_string(kill) + "-" + std::to_string(index);
}

// The keys store_writer uses, opened for reading once per check.
class OpenKeysForReading {
 public:
  explicit OpenKeysForReading(const std::string &base = kCrashKey) {
    Open(base);
    for (int i = 0; i < kSubkeys; ++i) Open(SubkeyOf(base, i));
  }
  ~OpenKeysForReading() {
    for (const auto &entry : keys_) RegCloseKey(entry.second);
  }
  OpenKeysForReading(const OpenKeysForReading &) = delete;
  OpenKeysForReading &operator=(const OpenKeysForReading &) = delete;

  std::optional<std::string> BytesOf(const std::string &path, const std::string &name) {
    std::string bytes(kLargestValue, '\0');
    DWORD size = kLargestValue;
    if (RegQueryValueExA(keys_[path], name.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE *>(bytes.data()), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
  }

 private:
  void Open(const std::string &path) {
    HKEY key = nullptr;  // stays null while no writer got that far
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    keys_[path] = key;
  }

  std::map<std::string, HKEY> keys_;
};

// Every announced value whole; the one the writer may have stored without
// announcing it yet whole or missing; "latest" whole, old or new but never torn.
void ExpectStoreHolds(const Announced &announced, int kill, long stored_now) {
  OpenKeysForReading keys;
  for (const Acknowledged &value : announced.stored) {
    ASSERT_EQ(keys.BytesOf(value.subkey, value.name), ValueBytes(value.name))
        << value.subkey << "\\" << value.name << " after kill " << kill;
  }
  const std::string unannounced = NameOf(kill, stored_now);
  const std::optional<std::string> bytes = keys.BytesOf(SubkeyOf(stored_now), unannounced);
  if (bytes.has_value()) {
    ASSERT_EQ(*bytes, ValueBytes(unannounced)) << unannounced << " after kill " << kill;
  }

  const std::optional<std::string> latest = keys.BytesOf(kCrashKey, "latest");
  if (!announced.any_latest && !latest.has_value()) return;
  ASSERT_TRUE(latest.has_value()) << "latest lost after kill " << kill;
  ASSERT_TRUE(IsSelfDescribing(*latest)) << "latest torn after kill " << kill;
  const std::string name = latest->substr(0, latest->find('\0'));
  EXPECT_EQ(announced.possible_latest.count(name), 1U)
      << "latest holds " << name << " after kill " << kill;
}

bool FileExists(const std::string &file) {
  struct stat info;
  return stat(file.c_str(), &info) == 0;
}

bool JournalLeftBehind(const TempStore &store) {
  struct stat info;
  return stat((store.file() + "-journal").c_str(), &info) == 0 && info.st_size > 0;
}

TEST(StoreCrash, WriterKilledAtRandomMomentsLosesNoStoredValueAndLeavesASoundStore) {
  TempStore store;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, kMaxKillDelayUs);
  Announced announced;
  int killed_mid_write = 0;

  for (int kill = 0; kill < kKills; ++kill) {
    RunningHelper writer({"write-until-killed", kCrashKey, "r" + std::to_string(kill)});
    ASSERT_EQ(writer.ReadLine(), "ready") << "kill " << kill;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    const size_t stored_before = announced.stored.size();
    ParseAnnouncements(writer.KillAndCollect(), &announced);
    if (!FileExists(store.file())) {
      // Killed before it created the store: nothing can have been stored.
      ASSERT_TRUE(announced.stored.empty()) << "no store after kill " << kill;
      continue;
    }
    if (JournalLeftBehind(store)) ++killed_mid_write;
    ASSERT_EQ(IntegrityCheck(store.file()), "ok") << "after kill " << kill;
    ExpectStoreHolds(announced, kill, static_cast<long>(announced.stored.size() - stored_before));
    if (HasFailure()) return;
  }
  std::cout << kKills << " writers killed, " << killed_mid_write << " of them mid-write; "
            << announced.stored.size() << " announced values all kept\n";
}

// Lines "changed NAME": the rounds whose change had returned, in order.
std::vector<std::string> ChangedRounds(const std::string &printed) {
  std::istringstream lines(printed);
  std::vector<std::string> rounds;
  std::string word;
  std::string name;
  while (lines >> word >> name) {
    EXPECT_EQ(word, "changed") << word << " " << name;
    rounds.push_back(name);
  }
  return rounds;
}

// In how many of the four subkeys the round's value is, whole.
int SubkeysHolding(OpenKeysForReading &keys, const std::string &name) {
  int holding = 0;
  for (int i = 0; i < kSubkeys; ++i) {
    holding += keys.BytesOf(SubkeyOf(kChangeKey, i), name) == ValueBytes(name) ? 1 : 0;
  }
  return holding;
}

TEST(StoreCrash, ChangeKilledAtRandomMomentsIsKeptWholeOrNotAtAll) {
  TempStore store;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, kMaxKillDelayUs);
  size_t kept = 0;
  std::string last_kept;  // the round whose "latest" the store must hold

  for (int kill = 0; kill < kChangeKills && !HasFailure(); ++kill) {
    const std::string run = "c" + std::to_string(kill);
    RunningHelper writer({"change-until-killed", kChangeKey, run});
    ASSERT_EQ(writer.ReadLine(), "ready") << "kill " << kill;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    const std::vector<std::string> rounds = ChangedRounds(writer.KillAndCollect());

    OpenKeysForReading keys(kChangeKey);
    for (const std::string &name : rounds) {
      ASSERT_EQ(SubkeysHolding(keys, name), kSubkeys) << name << " after kill " << kill;
    }
    const std::string unannounced = run + "-" + std::to_string(rounds.size());
    const int holding = SubkeysHolding(keys, unannounced);
    ASSERT_TRUE(holding == 0 || holding == kSubkeys)
        << unannounced << " is in " << holding << " subkeys after kill " << kill;
    kept += rounds.size() + (holding == kSubkeys ? 1 : 0);
    if (holding == kSubkeys) {
      last_kept = unannounced;
    } else if (!rounds.empty()) {
      last_kept = rounds.back();
    }
    const std::optional<std::string> latest = keys.BytesOf(kChangeKey, "latest");
    if (last_kept.empty()) {
      ASSERT_FALSE(latest.has_value()) << "latest without a kept change after kill " << kill;
      continue;
    }
    ASSERT_EQ(latest, SelfDescribingBytes(last_kept)) << "after kill " << kill;
  }
  std::cout << kChangeKills << " writers killed mid-changes; " << kept
            << " changes found whole, none in part\n";
}

}  // namespace
}  // namespace store_test
