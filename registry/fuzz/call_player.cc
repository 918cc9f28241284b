#include "call_player.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "call_text.h"
#include "outputs.h"

namespace registry_fuzz {
namespace {

constexpr int kMaxCalls = 256;  // per input, to keep runs fast
const HKEY kUntouchedHandle = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(kUntouched));

// REGISTRY_FUZZ_TRACE=1 prints every call and its result.
bool Tracing() {
  static const bool tracing = std::getenv("REGISTRY_FUZZ_TRACE") != nullptr;
  return tracing;
}

uint64_t FileTimeNow() {
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochAsFileTime + static_cast<uint64_t>(now.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

const char *CString(const Text &text) { return text.has_value() ? text->c_str() : nullptr; }

template <typename Call>
void Agree(const Call &call, LONG result, const std::string &differences) {
  if (Tracing()) std::fprintf(stderr, "%s -> %d\n", Describe(call).c_str(), result);
  if (differences.empty()) return;
  std::fprintf(stderr, "registry fuzz: the store and the model disagree on\n  %s\n%s",
               Describe(call).c_str(), differences.c_str());
  std::abort();
}

std::string HandleDifferences(HandleOut expected, HKEY passed, HKEY issued, bool is_new) {
  const bool agree = expected == HandleOut::kNew    ? is_new
                     : expected == HandleOut::kSame ? issued == passed
                                                    : issued == nullptr;
  if (agree) return "";
  const char *wanted = expected == HandleOut::kNew    ? "a new one"
                       : expected == HandleOut::kSame ? "the key passed in"
                                                      : "NULL";
  return "handle: got " + std::to_string(reinterpret_cast<ULONG_PTR>(issued)) + ", expected " +
         wanted + "\n";
}

}  // namespace

void CallPlayer::PlayAll() {
  for (int calls = 0; calls < kMaxCalls && !input_.empty(); ++calls) PlayOne();
  CloseEveryHandle();
  ReadBack(HKEY_LOCAL_MACHINE);
  EmptyHives();
  ReadBack(HKEY_LOCAL_MACHINE);
}

void CallPlayer::PlayOne() {
  switch (input_.Byte() % 10) {
    case 0:
      PlayCreateKey(calls_.CreateKey());
      break;
    case 1:
      PlayOpenKey(calls_.OpenKey());
      break;
    case 2:
      PlayCloseKey(calls_.CloseKey());
      break;
    case 3:
      PlaySetValue(calls_.SetValue());
      break;
    case 4:
      PlayQueryValue(calls_.QueryValue());
      break;
    case 5:
      PlayDeleteValue(calls_.DeleteValue());
      break;
    case 6:
      PlayDeleteKey(calls_.DeleteKey());
      break;
    case 7:
      PlayEnumKey(calls_.EnumKey());
      break;
    case 8:
      PlayDeleteTree(calls_.DeleteTree());
      break;
    default:
      PlayEnumValue(calls_.EnumValue());
      break;
  }
}

HKEY CallPlayer::PlayCreateKey(const CreateKeyCall &call) {
  Outputs out(std::nullopt, std::nullopt, std::nullopt);
  HKEY issued = kUntouchedHandle;
  std::string key_class = call.key_class.value_or("");
  const uint64_t before = FileTimeNow();
  const LONG result = RegCreateKeyExA(
      call.key, CString(call.path), call.reserved, call.key_class ? key_class.data() : nullptr,
      call.options, call.desired, nullptr, call.result_given ? &issued : nullptr,
      call.disposition_given ? &out.disposition : nullptr);
  const Moment now{before, FileTimeNow()};
  const bool is_new = issued != nullptr && issued != kUntouchedHandle &&
                      issued != HKEY_LOCAL_MACHINE && !model_.IsOpen(issued);
  const Reply expected = model_.CreateKey(call, issued, now);
  std::string differences = out.Differences(expected, result);
  if (call.result_given) differences += HandleDifferences(expected.handle, call.key, issued, is_new);
  Agree(call, result, differences);
  return expected.handle == HandleOut::kNull ? nullptr : issued;
}

HKEY CallPlayer::PlayOpenKey(const OpenKeyCall &call) {
  Outputs out(std::nullopt, std::nullopt, std::nullopt);
  HKEY issued = kUntouchedHandle;
  const LONG result = RegOpenKeyExA(call.key, CString(call.path), call.options, call.desired,
                                    call.result_given ? &issued : nullptr);
  const bool is_new = issued != nullptr && issued != kUntouchedHandle &&
                      issued != HKEY_LOCAL_MACHINE && !model_.IsOpen(issued);
  const Reply expected = model_.OpenKey(call, issued);
  std::string differences = out.Differences(expected, result);
  if (call.result_given) differences += HandleDifferences(expected.handle, call.key, issued, is_new);
  Agree(call, result, differences);
  return expected.handle == HandleOut::kNull ? nullptr : issued;
}

void CallPlayer::PlayCloseKey(HKEY key) {
  const Outputs out(std::nullopt, std::nullopt, std::nullopt);
  const LONG result = RegCloseKey(key);
  Agree(key, result, out.Differences(model_.CloseKey(key), result));
}

void CallPlayer::PlaySetValue(const SetValueCall &call) {
  const Outputs out(std::nullopt, std::nullopt, std::nullopt);
  const auto *data = call.data ? reinterpret_cast<const BYTE *>(call.data->data()) : nullptr;
  const uint64_t before = FileTimeNow();
  const LONG result = RegSetValueExA(call.key, CString(call.name), 0, call.type, data, call.size);
  const Moment now{before, FileTimeNow()};
  Agree(call, result, out.Differences(model_.SetValue(call, now), result));
}

void CallPlayer::PlayQueryValue(const QueryValueCall &call) {
  Outputs out(std::nullopt, std::nullopt, call.data_capacity);
  DWORD reserved = 0;
  const LONG result = RegQueryValueExA(call.key, CString(call.name),
                                       call.reserved_given ? &reserved : nullptr,
                                       call.type_given ? &out.type : nullptr, out.data.bytes(),
                                       call.size_given ? &out.size : nullptr);
  Agree(call, result, out.Differences(model_.QueryValue(call), result));
}

void CallPlayer::PlayDeleteValue(const DeleteValueCall &call) {
  const Outputs out(std::nullopt, std::nullopt, std::nullopt);
  const uint64_t before = FileTimeNow();
  const LONG result = RegDeleteValueA(call.key, CString(call.name));
  const Moment now{before, FileTimeNow()};
  Agree(call, result, out.Differences(model_.DeleteValue(call, now), result));
}

void CallPlayer::PlayDeleteKey(const DeleteKeyCall &call) {
  const Outputs out(std::nullopt, std::nullopt, std::nullopt);
  const uint64_t before = FileTimeNow();
  const LONG result = RegDeleteKeyA(call.key, CString(call.path));
  const Moment now{before, FileTimeNow()};
  Agree(call, result, out.Differences(model_.DeleteKey(call, now), result));
}

void CallPlayer::PlayDeleteTree(const DeleteTreeCall &call) {
  const Outputs out(std::nullopt, std::nullopt, std::nullopt);
  const uint64_t before = FileTimeNow();
  const LONG result = RegDeleteTreeA(call.key, CString(call.path));
  const Moment now{before, FileTimeNow()};
  Agree(call, result, out.Differences(model_.DeleteTree(call, now), result));
}

void CallPlayer::PlayEnumKey(const EnumKeyCall &call) {
  Outputs out(call.name_capacity, call.class_capacity, std::nullopt);
  DWORD reserved = 0;
  const LONG result = RegEnumKeyExA(
      call.key, call.index, out.name.chars(), call.name_length_given ? &out.name_length : nullptr,
      call.reserved_given ? &reserved : nullptr, out.key_class.chars(),
      call.class_length_given ? &out.class_length : nullptr, call.time_given ? &out.time : nullptr);
  Agree(call, result, out.Differences(model_.EnumKey(call), result));
}

void CallPlayer::PlayEnumValue(const EnumValueCall &call) {
  Outputs out(call.name_capacity, std::nullopt, call.data_capacity);
  DWORD reserved = 0;
  const LONG result = RegEnumValueA(
      call.key, call.index, out.name.chars(), call.name_length_given ? &out.name_length : nullptr,
      call.reserved_given ? &reserved : nullptr, call.type_given ? &out.type : nullptr,
      out.data.bytes(), call.size_given ? &out.size : nullptr);
  Agree(call, result, out.Differences(model_.EnumValue(call), result));
}

void CallPlayer::CloseEveryHandle() {
  while (model_.handle_count() > 0) PlayCloseKey(model_.handle(0));
}

void CallPlayer::ReadBack(HKEY key) {
  const ModelKey &model_key = *model_.KeyOf(key);
  for (DWORD i = 0; i <= model_key.values.size(); ++i) {  // one past the last
    const ModelValue *value = i < model_key.values.size() ? &model_key.values[i] : nullptr;
    EnumValueCall call;
    call.key = key;
    call.index = i;
    call.name_capacity = static_cast<DWORD>(value != nullptr ? value->name.size() + 1 : 1);
    call.data_capacity = static_cast<DWORD>(value != nullptr ? value->data.size() : 0);
    PlayEnumValue(call);
  }
  for (DWORD i = 0; i <= model_key.subkeys.size(); ++i) {
    const ModelKey *subkey = model_key.SubkeyAt(i);
    EnumKeyCall call;
    call.key = key;
    call.index = i;
    call.name_capacity = static_cast<DWORD>(subkey != nullptr ? subkey->name.size() + 1 : 1);
    call.class_capacity = static_cast<DWORD>(subkey != nullptr ? subkey->key_class.size() + 1 : 1);
    call.class_length_given = true;
    call.time_given = true;
    PlayEnumKey(call);
  }
  for (const auto &entry : model_key.subkeys) {
    OpenKeyCall open;
    open.key = key;
    open.path = entry.second->name;
    open.desired = KEY_READ;
    const HKEY subkey = PlayOpenKey(open);
    ReadBack(subkey);
    PlayCloseKey(subkey);
  }
}

void CallPlayer::EmptyHives() {
  std::vector<std::string> hives;
  for (const auto &entry : model_.KeyOf(HKEY_LOCAL_MACHINE)->subkeys)
    hives.push_back(entry.second->name);
  for (const std::string &name : hives) {
    PlayDeleteTree({HKEY_LOCAL_MACHINE, name});  // refused
    OpenKeyCall open;
    open.key = HKEY_LOCAL_MACHINE;
    open.path = name;
    open.desired = KEY_ALL_ACCESS;
    const HKEY hive = PlayOpenKey(open);
    PlayDeleteTree({hive, std::nullopt});
    PlayCloseKey(hive);
  }
}

}  // namespace registry_fuzz
