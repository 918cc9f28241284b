#include "call_source.h"

#include "model_names.h"

namespace registry_fuzz {
namespace {

// Few enough to collide often; some only differ in case once folded, some
// sort differently when folded to lower case instead of upper case.
constexpr const char *kWords[] = {
    "a",     "B",    "key", "Software", "vandrel", "kest", "1.0.0", "server", "x y",
    "caf\xc3\xa9", "\xc3\x89", "[",  "_",  "{", "~",
};

// The repeated piece of a name around a length limit, and how many
// characters Windows counts in it.
struct Unit {
  const char *bytes;
  size_t chars;
};
constexpr Unit kUnits[] = {
    {"x", 1},  {"\xc3\xa9", 1}, {"\xe2\x82\xac", 1}, {"\xf0\x9f\x98\x80", 2},
    {"\x80", 1}, {"\xc3", 1},  {"\xff", 1},
};

constexpr REGSAM kRights[] = {
    KEY_READ,        KEY_WRITE,     KEY_ALL_ACCESS,         KEY_READ | KEY_WRITE,
    0,               KEY_QUERY_VALUE, KEY_SET_VALUE,        KEY_ENUMERATE_SUB_KEYS,
    KEY_CREATE_SUB_KEY, GENERIC_READ, GENERIC_WRITE,        GENERIC_ALL,
    MAXIMUM_ALLOWED, KEY_READ | KEY_WOW64_64KEY,
};

constexpr DWORD kOptions[] = {REG_OPTION_VOLATILE, REG_OPTION_CREATE_LINK,
                              REG_OPTION_BACKUP_RESTORE, REG_OPTION_OPEN_LINK};

constexpr DWORD kTypes[] = {REG_SZ,    REG_BINARY,   REG_DWORD, REG_NONE,
                            REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, REG_DWORD_BIG_ENDIAN};

constexpr DWORD kBigSizes[] = {65536, 1 << 20, (1 << 20) + 1, 2 << 20};
constexpr int kMaxBigValues = 1;  // per input, to keep runs fast

const HKEY kOtherRoots[] = {
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER,
    HKEY_USERS,
    HKEY_PERFORMANCE_DATA,
    HKEY_CURRENT_CONFIG,
    reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000006))),
    reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002U)),  // not sign-extended
};

template <typename T, size_t N>
constexpr size_t Count(const T (&)[N]) {
  return N;
}

// A block of a length prime to every page and buffer size, repeated.
std::string BigData(DWORD size, uint8_t seed) {
  std::string block(251, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(seed + i * 7);
  std::string data;
  data.reserve(size);
  while (data.size() < size) data.append(block, 0, size - data.size());
  return data;
}

void FlipCase(std::string *word, uint8_t mask) {
  for (size_t i = 0; i < word->size(); ++i) {
    char &c = (*word)[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && ((mask >> (i % 8)) & 1) != 0) c = static_cast<char>(c ^ 0x20);
  }
}

}  // namespace

HKEY CallSource::Handle() {
  const uint8_t choice = input_.Byte() % 16;
  if (choice < 8 && model_.handle_count() > 0) {
    return model_.handle(input_.Byte() % model_.handle_count());
  }
  if (choice < 11) return HKEY_LOCAL_MACHINE;
  const std::vector<HKEY> &closed = model_.closed_handles();
  if (choice == 11 && !closed.empty()) return closed[input_.Byte() % closed.size()];
  if (choice == 12) return nullptr;
  return MadeUpHandle();
}

HKEY CallSource::MadeUpHandle() {
  switch (input_.Byte() % 3) {
    case 0:
      return kOtherRoots[input_.Byte() % Count(kOtherRoots)];
    case 1: {  // beside a real one, or where the next one will be
      const HKEY base = model_.handle_count() > 0
                            ? model_.handle(input_.Byte() % model_.handle_count())
                            : HKEY_LOCAL_MACHINE;
      const auto offset = static_cast<ULONG_PTR>(input_.Byte() % 9) - 4;
      return reinterpret_cast<HKEY>(reinterpret_cast<ULONG_PTR>(base) + offset);
    }
    default: {
      const uint64_t low = input_.Dword();
      const uint64_t high = input_.Dword();
      return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(high << 32 | low));
    }
  }
}

std::string CallSource::Name(size_t limit) {
  const uint8_t kind = input_.Byte() % 16;
  if (kind < 11) {
    std::string word = kWords[input_.Byte() % Count(kWords)];
    FlipCase(&word, input_.Byte());
    return word;
  }
  if (kind < 14) {
    std::string bytes = input_.Bytes(input_.Byte() % 12);
    for (char &c : bytes) {
      if (c == '\0') c = '\\';  // a C string ends at NUL
    }
    return bytes;
  }
  return LongName(limit);
}

std::string CallSource::LongName(size_t limit) {
  const Unit &unit = kUnits[input_.Byte() % Count(kUnits)];
  const size_t count = limit / unit.chars - 1 + input_.Byte() % 4;
  std::string name = input_.Byte() % 2 == 0 ? "" : "x";
  for (size_t i = 0; i < count; ++i) name += unit.bytes;
  return name;
}

Text CallSource::KeyPath() {
  if (OneIn(16)) return std::nullopt;
  const uint8_t shape = input_.Byte();
  const int names = shape & 3;
  const bool leading = (shape & 0x1C) == 0x1C;
  const bool trailing = (shape & 0x60) == 0x60;
  const char *separator = (shape & 0xE0) == 0x80 ? "\\\\" : "\\";
  std::string path = leading ? "\\" : "";
  for (int i = 0; i < names; ++i) {
    if (i > 0) path += separator;
    path += Name(kMaxKeyNameChars);
  }
  if (trailing) path += separator;
  return path;
}

Text CallSource::ValueName() {
  const uint8_t kind = input_.Byte() % 16;
  if (kind == 0) return std::nullopt;
  if (kind == 1) return std::string();
  std::string name = Name(kMaxValueNameChars);
  if (kind == 2) name += "\\" + Name(kMaxValueNameChars);  // no separator in a value name
  return name;
}

REGSAM CallSource::Rights() {
  const size_t choice = input_.Byte() % (Count(kRights) + 1);
  return choice < Count(kRights) ? kRights[choice] : input_.Dword();
}

DWORD CallSource::Options() {
  if (!OneIn(8)) return REG_OPTION_NON_VOLATILE;
  const size_t choice = input_.Byte() % (Count(kOptions) + 1);
  return choice < Count(kOptions) ? kOptions[choice] : input_.Dword();
}

DWORD CallSource::Type() {
  const size_t choice = input_.Byte() % (Count(kTypes) + 1);
  return choice < Count(kTypes) ? kTypes[choice] : input_.Dword();
}

void CallSource::Data(SetValueCall *call) {
  const uint8_t kind = input_.Byte() % 8;
  if (kind < 2) {
    call->data = std::nullopt;
    call->size = kind == 0 ? 0 : input_.Dword() | 1;
    return;
  }
  if (kind == 2 && big_values_ < kMaxBigValues) {
    ++big_values_;
    call->data = BigData(kBigSizes[input_.Byte() % Count(kBigSizes)], input_.Byte());
  } else {
    call->data = input_.Bytes(input_.Byte());
  }
  call->size = static_cast<DWORD>(call->data->size());
}

DWORD CallSource::Index(size_t count) {
  return OneIn(16) ? input_.Dword() : static_cast<DWORD>(input_.Byte() % (count + 2));
}

std::optional<DWORD> CallSource::Capacity(size_t fits) {
  const auto exact = static_cast<DWORD>(fits);
  switch (input_.Byte() % 8) {
    case 0:
      return std::nullopt;
    case 1:
      return 0;
    case 2:
      return exact > 0 ? exact - 1 : 0;
    case 3:
      return exact + 1 + input_.Byte() % 16;
    case 4:
      return input_.Byte();
    default:
      return exact;
  }
}

CreateKeyCall CallSource::CreateKey() {
  CreateKeyCall call;
  call.key = Handle();
  call.path = KeyPath();
  call.reserved = OneIn(32) ? input_.Dword() | 1 : 0;
  if (OneIn(4)) call.key_class = Name(kMaxKeyNameChars);
  call.options = Options();
  call.desired = Rights();
  call.result_given = !OneIn(32);
  call.disposition_given = !OneIn(4);
  return call;
}

OpenKeyCall CallSource::OpenKey() {
  OpenKeyCall call;
  call.key = Handle();
  call.path = KeyPath();
  call.options = OneIn(8) ? input_.Dword() : 0;
  call.desired = Rights();
  call.result_given = !OneIn(32);
  return call;
}

SetValueCall CallSource::SetValue() {
  SetValueCall call;
  call.key = Handle();
  call.name = ValueName();
  call.type = Type();
  Data(&call);
  return call;
}

QueryValueCall CallSource::QueryValue() {
  QueryValueCall call;
  call.key = Handle();
  call.name = ValueName();
  const ModelKey *key = model_.KeyOf(call.key);
  const ModelValue *value = key != nullptr ? key->FindValue(call.name.value_or("")) : nullptr;
  call.data_capacity = Capacity(value != nullptr ? value->data.size() : 16);
  call.size_given = call.data_capacity.has_value() ? !OneIn(16) : !OneIn(2);
  call.type_given = !OneIn(4);
  call.reserved_given = OneIn(32);
  return call;
}

DeleteValueCall CallSource::DeleteValue() {
  DeleteValueCall call;
  call.key = Handle();
  call.name = ValueName();
  return call;
}

DeleteKeyCall CallSource::DeleteKey() {
  DeleteKeyCall call;
  call.key = Handle();
  call.path = KeyPath();
  return call;
}

// NULL, which empties the key itself, more often than other paths give it,
// and often a subkey there is, so that whole trees go with their handles open.
DeleteTreeCall CallSource::DeleteTree() {
  DeleteTreeCall call;
  call.key = Handle();
  const ModelKey *key = model_.KeyOf(call.key);
  if (key != nullptr && !key->subkeys.empty() && OneIn(2)) {
    call.path = key->SubkeyAt(input_.Byte() % key->subkeys.size())->name;
  } else {
    call.path = OneIn(4) ? std::nullopt : KeyPath();
  }
  return call;
}

EnumKeyCall CallSource::EnumKey() {
  EnumKeyCall call;
  call.key = Handle();
  const ModelKey *key = model_.KeyOf(call.key);
  call.index = Index(key != nullptr ? key->subkeys.size() : 0);
  const ModelKey *subkey = key != nullptr ? key->SubkeyAt(call.index) : nullptr;
  call.name_capacity = Capacity(subkey != nullptr ? subkey->name.size() + 1 : kMaxKeyNameChars + 1);
  call.name_length_given = !OneIn(16);
  call.reserved_given = OneIn(32);
  if (OneIn(2)) call.class_capacity = Capacity(subkey != nullptr ? subkey->key_class.size() + 1 : 1);
  call.class_length_given = call.class_capacity.has_value() ? !OneIn(8) : OneIn(2);
  call.time_given = !OneIn(2);
  return call;
}

EnumValueCall CallSource::EnumValue() {
  EnumValueCall call;
  call.key = Handle();
  const ModelKey *key = model_.KeyOf(call.key);
  call.index = Index(key != nullptr ? key->values.size() : 0);
  const ModelValue *value =
      key != nullptr && call.index < key->values.size() ? &key->values[call.index] : nullptr;
  call.name_capacity = Capacity(value != nullptr ? value->name.size() + 1 : 256);
  call.name_length_given = !OneIn(16);
  call.reserved_given = OneIn(32);
  call.type_given = !OneIn(4);
  call.data_capacity = Capacity(value != nullptr ? value->data.size() : 16);
  call.size_given = call.data_capacity.has_value() ? !OneIn(16) : !OneIn(2);
  return call;
}

}  // namespace registry_fuzz
