#include "key_name.h"

#include <strings.h>

#include <cstring>

namespace reg_tool {
namespace {

constexpr char kRootName[] = "HKEY_LOCAL_MACHINE";

struct Root {
  const char *name;
  bool held_here;  // the others are roots reg.exe knows but this registry does not hold
};

constexpr Root kRoots[] = {
    {"HKLM", true},  {"HKEY_LOCAL_MACHINE", true},   {"HKCU", false}, {"HKEY_CURRENT_USER", false},
    {"HKCR", false}, {"HKEY_CLASSES_ROOT", false},   {"HKU", false},  {"HKEY_USERS", false},
    {"HKCC", false}, {"HKEY_CURRENT_CONFIG", false},
};

const Root *RootNamed(const std::string &text) {
  for (const Root &root : kRoots) {
    if (strcasecmp(text.c_str(), root.name) == 0) return &root;
  }
  return nullptr;
}

// The longest root name `text` starts with, as typed there, or "".
std::string RootAtStartOf(const std::string &text) {
  size_t longest = 0;
  for (const Root &root : kRoots) {
    const size_t length = strlen(root.name);
    if (length > longest && strncasecmp(text.c_str(), root.name, length) == 0) longest = length;
  }
  return text.substr(0, longest);
}

// Why a first part that is no root was typed so, when that can be told.
Failure BadRoot(const std::string &typed, const std::string &root) {
  const size_t slash = root.find('/');
  if (slash != std::string::npos && RootNamed(root.substr(0, slash)) != nullptr) {
    return Failure{"a chave " + typed + " separa as suas partes com /; use \\, como em " +
                   root.substr(0, slash) + "\\SOFTWARE"};
  }
  const std::string start = RootAtStartOf(root);
  if (!start.empty()) {
    return Failure{"a chave " + typed + " não tem \\ depois da raiz " + start +
                   "; se a chave foi digitada sem aspas, o shell removeu as barras invertidas: "
                   "coloque-a entre aspas simples, como em '" +
                   start + "\\SOFTWARE\\...'"};
  }
  return Failure{"chave inválida: " + typed +
                 "; a chave deve começar por HKLM\\ ou HKEY_LOCAL_MACHINE\\"};
}

}  // namespace

Parsed<KeyName> ParseKeyName(const std::string &typed) {
  if (typed.empty()) return Failure{"o nome da chave está vazio; escreva-o como HKLM\\SUBCHAVE"};
  if (typed.rfind("\\\\", 0) == 0) return Failure{"chaves de outro computador não são suportadas"};
  const size_t separator = typed.find('\\');
  const std::string root = typed.substr(0, separator);
  const Root *named = RootNamed(root);
  if (named == nullptr) return BadRoot(typed, root);
  if (!named->held_here)
    return Failure{"só a raiz HKEY_LOCAL_MACHINE (HKLM) existe aqui, não " + root};
  std::string subkey = separator == std::string::npos ? "" : typed.substr(separator + 1);
  // One \ may end the name, as reg.exe takes it; two are an empty last part.
  if (!subkey.empty() && subkey.back() == '\\') subkey.pop_back();
  if (!subkey.empty() && subkey.back() == '\\') {
    return Failure{"a chave " + typed + " termina em \\\\; use uma só \\ entre as partes"};
  }
  return KeyName{subkey, subkey.empty() ? kRootName : ChildName(kRootName, subkey)};
}

std::string ChildName(const std::string &parent, const std::string &child) {
  return parent + "\\" + child;
}

}  // namespace reg_tool
