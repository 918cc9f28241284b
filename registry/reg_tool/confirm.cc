#include "confirm.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "messages.h"
#include "output.h"
#include "text.h"

namespace reg_tool {
namespace {

enum class Answer { kYes, kNo, kUnclear };

std::string Trimmed(const std::string &line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

Answer Understand(const std::string &typed) {
  const std::string line = Trimmed(typed);
  for (const char *yes : {"s", "sim", "y", "yes"}) {
    if (strcasecmp(line.c_str(), yes) == 0) return Answer::kYes;
  }
  for (const char *no : {"n", "não", "nao", "no"}) {
    if (strcasecmp(line.c_str(), no) == 0) return Answer::kNo;
  }
  return Answer::kUnclear;
}

}  // namespace

bool Confirm(const std::string &question, const std::string &skip_option) {
  // An unclear answer gets the question again; every round reads a line,
  // so the end of the input always ends the asking.
  for (;;) {
    // An answer to a question that was never shown is no answer.
    if (!PrintNow(Shown(question) + " (Sim/Não)? ")) {
      Fail("não foi possível mostrar a pergunta; nada foi alterado. Use " + skip_option +
           " para não perguntar.");
      return false;
    }
    std::string line;
    if (!std::getline(std::cin, line)) {
      Print("\n");
      Fail("nenhuma resposta (fim da entrada), tratada como não; nada foi alterado. Use " +
           skip_option + " para não perguntar.");
      return false;
    }
    // A terminal echoed the answer and its line end; from elsewhere the line is ended here.
    if (isatty(STDIN_FILENO) == 0) Print("\n");
    switch (Understand(line)) {
      case Answer::kYes:
        return true;
      case Answer::kNo:
        std::fprintf(stderr, "A operação foi cancelada; nada foi alterado.\n");
        return false;
      case Answer::kUnclear:
        break;
    }
  }
}

}  // namespace reg_tool
