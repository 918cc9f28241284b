#include "record_text.h"

const char kAddressChangedTemplate[] =
    "O endereço do servidor do KEST (HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0, valor "
    "server) foi alterado por %1 a pedido de %2. Antes: %3. Depois: %4. Resultado: %5.";
const char kAddressUnchangedTemplate[] =
    "O endereço do servidor do KEST (HKEY_LOCAL_MACHINE\\SOFTWARE\\vandrel\\kest\\1.0.0, valor "
    "server) não foi alterado por %1 a pedido de %2. Continua: %3. Pedido: %4. Resultado: %5.";

namespace {

// Whatever a caller or the store holds, the record stays one log line, not a
// copy of the data: under 4 KB even when every byte shown is an escape.
constexpr size_t kShownValueBytes = 160;
constexpr size_t kShownReasonBytes = 400;

using Shown = std::string (*)(const std::string &);

std::string Bounded(const std::string &bytes, size_t limit, Shown shown) {
  if (bytes.size() <= limit) return shown(bytes);
  return shown(bytes.substr(0, limit)) + "… (" + std::to_string(bytes.size()) + " bytes ao todo)";
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

std::string ShownValue(DWORD type, const std::string &bytes) {
  if (!IsText(type)) {
    return "dados que não são texto (tipo " + std::to_string(type) + ", " +
           std::to_string(bytes.size()) + " bytes)";
  }
  // A text ends at its first NUL, as reg shows it.
  return "\"" + Bounded(bytes.substr(0, bytes.find('\0')), kShownValueBytes, ShownValueBytes) + "\"";
}

std::string ShownBefore(const AddressBefore &before) {
  if (before.read == ERROR_SUCCESS) return ShownValue(before.type, before.bytes);
  return before.read == ERROR_FILE_NOT_FOUND ? "nenhum" : "desconhecido (não foi possível lê-lo)";
}

std::string ShownRequest(const AddressRequest &request) {
  if (request.kind == AddressRequest::Kind::kValue) return ShownValue(request.type, request.bytes);
  return "nenhum";
}

std::string OutcomeText(const ChangeOutcome &outcome) {
  if (outcome.result != ERROR_SUCCESS) return "recusado, " + Bounded(outcome.reason, kShownReasonBytes, ShownText);
  if (outcome.warning) return "gravado, mas " + Bounded(*outcome.warning, kShownReasonBytes, ShownText);
  return "gravado";
}

}  // namespace

Record ComposeRecord(const char *program, const std::string &asker, const AddressBefore &before,
                     const AddressRequest &request, const ChangeOutcome &outcome) {
  Record record;
  // A failed change of the store is undone whole: the address is as it was.
  record.changed = outcome.result == ERROR_SUCCESS;
  record.event_id = record.changed ? kAddressChangedEvent : kAddressUnchangedEvent;
  record.fields = {ShownText(program), Bounded(asker, kShownValueBytes, ShownText),
                   ShownBefore(before), ShownRequest(request), OutcomeText(outcome)};
  return record;
}

std::string FilledTemplate(const char *text, const std::vector<std::string> &fields) {
  std::string filled;
  for (const char *at = text; *at != '\0'; ++at) {
    const size_t number = at[0] == '%' && at[1] >= '1' && at[1] <= '9' ? at[1] - '1' : fields.size();
    if (number < fields.size()) {
      filled += fields[number];
      ++at;
    } else {
      filled += *at;
    }
  }
  return filled;
}
