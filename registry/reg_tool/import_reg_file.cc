#include "import_reg_file.h"

#include <strings.h>

#include <cstdint>
#include <string_view>

#include "import_reg_lines.h"
#include "key_name.h"
#include "registry_limits.h"
#include "text.h"

namespace reg_tool {
namespace {

// The stand-in's limits, checked here so that a file fails before it changes anything.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyLevels = 512;
// The registry's calls take names as C strings, which would end at the NUL.
constexpr char kNulInAName[] = "um nome não pode ter o caractere NUL";

// The store's own bound, told before the file changes anything.
Failure TooLarge() {
  return Failure{"os dados do valor têm mais de " + std::to_string(winreg::kMaxValueBytes >> 20) +
                 " MB, o maior valor que o Registro guarda"};
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// dword: and hex data end at a ;, which starts a comment, as regedit reads them.
std::string_view WithoutComment(std::string_view data) {
  return Trimmed(data.substr(0, data.find(';')));
}

// A line that is only a comment: ; as regedit writes them, or #.
bool IsCommentLine(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

// 1 to `max_digits` hex digits and nothing else.
std::optional<uint64_t> HexNumber(std::string_view digits, size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  uint64_t number = 0;
  for (char c : digits) {
    if (HexDigit(c) < 0) return std::nullopt;
    number = number << 4 | static_cast<uint64_t>(HexDigit(c));
  }
  return number;
}

// A quoted text at the start of `*rest`, escapes undone; `*rest` moves past it.
Parsed<std::string> Unquoted(std::string_view *rest) {
  std::string text;
  for (size_t at = 1; at < rest->size(); ++at) {
    const char c = (*rest)[at];
    if (c == '"') {
      rest->remove_prefix(at + 1);
      return text;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++at == rest->size()) break;
    switch ((*rest)[at]) {
      case '\\':
      case '"':
        text += (*rest)[at];
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        return Failure{std::string("sequência de escape desconhecida \\") + (*rest)[at] +
                       "; uma barra invertida se escreve \\\\"};
    }
  }
  return Failure{"falta a \" que fecha o texto"};
}

// Bytes parted by commas; one comma may end the list, as where a continued
// line ended.
Parsed<std::string> HexBytes(std::string_view list) {
  std::string bytes;
  list = Trimmed(list);
  if (!list.empty() && list.back() == ',') list.remove_suffix(1);
  if (list.empty()) return bytes;
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    const std::string_view item = Trimmed(list.substr(start, comma - start));
    const std::optional<uint64_t> byte = HexNumber(item, 2);
    if (!byte) {
      return Failure{"\"" + std::string(item) +
                     "\" não é um byte em hexadecimal (dois dígitos, separados por vírgulas)"};
    }
    bytes += static_cast<char>(*byte);
    if (comma == std::string_view::npos) return bytes;
    start = comma + 1;
  }
}

// hex(1), hex(2) and hex(7) of a Unicode file are UTF-16LE text, kept here as UTF-8.
Parsed<std::string> StoredText(DWORD type, std::string bytes, Dialect dialect) {
  const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
  if (!text || dialect == Dialect::kAnsi) return bytes;
  const std::optional<std::string> utf8 = Utf16LeToUtf8(bytes);
  if (!utf8)
    return Failure{"os dados não são texto UTF-16LE válido, como hex(1), hex(2) e hex(7) pedem"};
  return *utf8;
}

// hex:..., hex(N):...
Parsed<ValueChange> HexValue(std::string_view data, Dialect dialect) {
  ValueChange value;
  data.remove_prefix(3);
  value.type = REG_BINARY;
  if (!data.empty() && data[0] == '(') {
    const size_t close = data.find(')');
    const std::optional<uint64_t> type =
        close == std::string_view::npos ? std::nullopt : HexNumber(data.substr(1, close - 1), 8);
    if (!type) return Failure{"o tipo de hex(N) é um número hexadecimal de até 8 dígitos"};
    value.type = static_cast<DWORD>(*type);
    data.remove_prefix(close + 1);
  }
  if (data.empty() || data[0] != ':') return Failure{"falta : depois de hex"};
  Parsed<std::string> bytes = HexBytes(data.substr(1));
  if (!bytes) return Failure{bytes.why()};
  Parsed<std::string> stored = StoredText(value.type, std::move(*bytes), dialect);
  if (!stored) return Failure{stored.why()};
  value.bytes = std::move(*stored);
  return value;
}

Parsed<ValueChange> DwordValue(std::string_view data) {
  const std::optional<uint64_t> number = HexNumber(WithoutComment(data.substr(6)), 8);
  if (!number) return Failure{"dword: pede de 1 a 8 dígitos hexadecimais, como dword:0000001f"};
  ValueChange value;
  value.type = REG_DWORD;
  for (int i = 0; i < 4; ++i) value.bytes += static_cast<char>((*number >> (8 * i)) & 0xFF);
  return value;
}

Parsed<ValueChange> TextValue(std::string_view data) {
  Parsed<std::string> text = Unquoted(&data);
  if (!text) return Failure{text.why()};
  const std::string_view rest = Trimmed(data);
  if (!rest.empty() && rest[0] != ';') return Failure{"há algo depois da \" que fecha o texto"};
  ValueChange value;
  value.type = REG_SZ;
  value.bytes = *text + '\0';
  return value;
}

// What follows the = of a value line.
Parsed<ValueChange> ValueData(std::string_view data, Dialect dialect) {
  data = Trimmed(data);
  if (data == "-") {
    ValueChange value;
    value.remove = true;
    return value;
  }
  if (!data.empty() && data[0] == '"') return TextValue(data);
  if (StartsWithWord(data, "dword:")) return DwordValue(data);
  if (StartsWithWord(data, "hex")) return HexValue(data, dialect);
  return Failure{"dados não reconhecidos: use \"texto\", dword:, hex:, hex(N): ou -"};
}

std::vector<std::string> PartsOf(const std::string &subkey) {
  std::vector<std::string> parts;
  for (size_t start = 0; !subkey.empty();) {
    const size_t end = subkey.find('\\', start);
    parts.push_back(subkey.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

Parsed<KeyChange> KeySectionLine(std::string_view line) {
  if (line.back() != ']') return Failure{"falta o ] que fecha o nome da chave"};
  std::string_view name = line.substr(1, line.size() - 2);
  if (name.find('\0') != std::string_view::npos) return Failure{kNulInAName};
  KeyChange change;
  change.remove = !name.empty() && name[0] == '-';
  if (change.remove) name.remove_prefix(1);
  // regedit takes any number of \ at the end of a section's name; one is left
  // for the key name's own rule.
  while (name.size() >= 2 && name.substr(name.size() - 2) == "\\\\") name.remove_suffix(1);
  const Parsed<KeyName> key = ParseKeyName(std::string(name));
  if (!key) return Failure{key.why()};
  if (change.remove && key->subkey.empty())
    return Failure{"a raiz HKEY_LOCAL_MACHINE não pode ser excluída"};
  const std::vector<std::string> parts = PartsOf(key->subkey);
  // The keys right under the root stand for Windows' hives, which stay, as
  // reg delete tells.
  if (change.remove && parts.size() == 1)
    return Failure{"as chaves logo abaixo de HKEY_LOCAL_MACHINE não podem ser excluídas"};
  for (const std::string &part : parts) {
    if (part.empty()) return Failure{"nome de chave inválido: \\ seguidas ou no início"};
    if (Utf16Length(part) > kMaxKeyNameLength)
      return Failure{"um nome de chave tem mais de 255 caracteres"};
  }
  if (parts.size() > kMaxKeyLevels) return Failure{"a chave tem mais de 512 níveis"};
  change.subkey = key->subkey;
  return change;
}

// Reads the file line by line; a value's hex data may go on over the next
// lines, each but the last ending with a backslash.
class Reader {
 public:
  explicit Reader(const FileLines &file) : file_(file) {}

  Parsed<std::vector<KeyChange>> Read() {
    for (next_ = 1; next_ < file_.lines.size();) {
      const size_t number = next_ + 1;
      const std::optional<Failure> failure = ReadEntry();
      if (failure) return LineFailure(number, failure->why);
    }
    return std::move(changes_);
  }

 private:
  std::optional<Failure> ReadEntry() {
    const std::string_view line = Trimmed(file_.lines[next_++]);
    if (line.empty() || IsCommentLine(line)) return std::nullopt;
    if (line[0] == '[') {
      Parsed<KeyChange> key = KeySectionLine(line);
      if (!key) return Failure{key.why()};
      changes_.push_back(std::move(*key));
      return std::nullopt;
    }
    if (line[0] == '"' || line[0] == '@') return ReadValue(line);
    return Failure{
        "a linha não é uma chave ([...]), um valor (\"nome\"=... ou @=...) nem um comentário (; ou "
        "#)"};
  }

  std::optional<Failure> ReadValue(std::string_view line) {
    if (changes_.empty()) return Failure{"um valor antes da primeira chave ([...])"};
    if (changes_.back().remove) return Failure{"um valor em uma chave que o arquivo exclui ([-...])"};
    std::string name;
    if (line[0] == '@') {
      line.remove_prefix(1);
    } else {
      Parsed<std::string> quoted = Unquoted(&line);
      if (!quoted) return Failure{quoted.why()};
      name = std::move(*quoted);
      if (name.find('\0') != std::string::npos) return Failure{kNulInAName};
      if (Utf16Length(name) > kMaxValueNameLength)
        return Failure{"o nome do valor tem mais de 16383 caracteres"};
    }
    line = Trimmed(line);
    if (line.empty() || line[0] != '=') return Failure{"falta = depois do nome do valor"};
    Parsed<std::string> data = WithContinuations(line.substr(1));
    if (!data) return Failure{data.why()};
    Parsed<ValueChange> value = ValueData(*data, file_.dialect);
    if (!value) return Failure{value.why()};
    if (value->bytes.size() > winreg::kMaxValueBytes) return TooLarge();
    value->name = std::move(name);
    changes_.back().values.push_back(std::move(*value));
    return std::nullopt;
  }

  // As regedit reads them: blank lines and ; comments between the continued
  // lines are skipped (a # line is data, and no hex), and the end of the file
  // ends the data.
  Parsed<std::string> WithContinuations(std::string_view first) {
    std::string data(Trimmed(first));
    if (!StartsWithWord(data, "hex")) return data;
    data = std::string(WithoutComment(data));
    while (!data.empty() && data.back() == '\\') {
      data.pop_back();
      if (data.empty() || data.back() != ',') {
        return Failure{"o \\ que continua os dados vem logo depois de uma vírgula"};
      }
      while (next_ < file_.lines.size() && IsSkippedInData(Trimmed(file_.lines[next_]))) ++next_;
      if (next_ == file_.lines.size()) break;
      const std::string_view more = WithoutComment(file_.lines[next_++]);
      if (more == "\\") return Failure{"uma linha dos dados tem só \\"};
      data += more;
    }
    return data;
  }

  static bool IsSkippedInData(std::string_view trimmed) {
    return trimmed.empty() || trimmed[0] == ';';
  }

  const FileLines &file_;
  size_t next_ = 1;
  std::vector<KeyChange> changes_;
};

}  // namespace

Parsed<std::vector<KeyChange>> ReadRegFile(const std::string &bytes) {
  const Parsed<FileLines> file = SplitRegFile(bytes);
  if (!file) return Failure{file.why()};
  return Reader(*file).Read();
}

}  // namespace reg_tool
