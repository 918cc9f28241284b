#include "record_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The one line of text of message `id` in the event log's message table.
std::string MessageText(unsigned id) {
  std::ifstream file(KEST_EVENT_MESSAGES);
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  const size_t message = text.find("MessageId=" + std::to_string(id) + "\n");
  if (message == std::string::npos) return "no message " + std::to_string(id);
  const size_t start = text.find('\n', text.find("\nLanguage=", message) + 1) + 1;
  return text.substr(start, text.find("\n.\n", start) - start);
}

TEST(MessageTable, HoldsTheTextsOfTheSystemLog) {
  EXPECT_EQ(MessageText(kAddressChangedEvent), kAddressChangedTemplate);
  EXPECT_EQ(MessageText(kAddressUnchangedEvent), kAddressUnchangedTemplate);
}

TEST(FilledTemplate, ReplacesEachNumberOnceAndLeavesTheRest) {
  EXPECT_EQ(FilledTemplate("%1 e %2, %3 e 100%", {"a%2", "b"}), "a%2 e b, %3 e 100%");
}

ChangeOutcome Refused(const std::string &reason) {
  ChangeOutcome outcome;
  outcome.result = ERROR_ACCESS_DENIED;
  outcome.reason = reason;
  return outcome;
}

TEST(ComposeRecord, AStoreIsAChangeAndARefusalKeepsTheValue) {
  const AddressBefore before{ERROR_SUCCESS, REG_SZ, std::string("velho\0", 6)};
  const Record stored =
      ComposeRecord("vdr", "root (uid 0)", before, TextRequest("novo"), ChangeOutcome());
  EXPECT_TRUE(stored.changed);
  EXPECT_EQ(stored.event_id, kAddressChangedEvent);
  ASSERT_EQ(stored.fields.size(), 5u);
  EXPECT_EQ(stored.fields[0], "vdr");
  EXPECT_EQ(stored.fields[2], "\"velho\"");
  EXPECT_EQ(stored.fields[3], "\"novo\"");
  EXPECT_EQ(stored.fields[4], "gravado");

  const Record refused =
      ComposeRecord("reg", "root (uid 0)", before, DeletionRequest(), Refused("acesso negado"));
  EXPECT_FALSE(refused.changed);
  EXPECT_EQ(refused.event_id, kAddressUnchangedEvent);
  EXPECT_EQ(refused.fields[3], "nenhum");
  EXPECT_EQ(refused.fields[4], "recusado, acesso negado");
}

TEST(ComposeRecord, ShowsWhatIsNoTextAndWhatCouldNotBeRead) {
  const AddressBefore number{ERROR_SUCCESS, REG_DWORD, std::string("\1\0\0\0", 4)};
  const AddressBefore unreadable{ERROR_ACCESS_DENIED, REG_NONE, ""};
  const AddressBefore none{ERROR_FILE_NOT_FOUND, REG_NONE, ""};
  EXPECT_EQ(ComposeRecord("reg", "root", number, TextRequest("a"), ChangeOutcome()).fields[2],
            "dados que não são texto (tipo 4, 4 bytes)");
  EXPECT_EQ(ComposeRecord("reg", "root", unreadable, TextRequest("a"), ChangeOutcome()).fields[2],
            "desconhecido (não foi possível lê-lo)");
  EXPECT_EQ(ComposeRecord("reg", "root", none, TextRequest("a"), ChangeOutcome()).fields[2],
            "nenhum");
}

TEST(ComposeRecord, EscapesAndBoundsWhatOthersWrote) {
  const AddressBefore none{ERROR_FILE_NOT_FOUND, REG_NONE, ""};
  const std::string folder = "o Registro não usa /tmp/\x1b[2J";
  const Record record = ComposeRecord("vdr", "DOM\\nome\x1b[8m", none, TextRequest("a\nb"),
                                      Refused(folder + std::string(1000, 'p')));
  EXPECT_EQ(record.fields[1], "DOM\\nome\\x1B[8m");
  EXPECT_EQ(record.fields[3], "\"a\\x0Ab\"");
  // At most 400 bytes of the reason, then how long it was.
  EXPECT_EQ(record.fields[4], "recusado, o Registro não usa /tmp/\\x1B[2J" +
                                  std::string(400 - folder.size(), 'p') + "… (" +
                                  std::to_string(folder.size() + 1000) + " bytes ao todo)");
}

}  // namespace
