// Command lines for CreateProcess, for the test launchers (Windows only).
#ifndef WINE_TESTS_QUOTED_ARGUMENT_H
#define WINE_TESTS_QUOTED_ARGUMENT_H

#include <string>

// One argument as CommandLineToArgvW reads it back: in double quotes, a quote
// escaped, and the backslashes before a quote or the end doubled.
template <typename Char>
std::basic_string<Char> Quoted(const std::basic_string<Char> &argument) {
  std::basic_string<Char> quoted(1, Char('"'));
  size_t backslashes = 0;
  for (Char c : argument) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    quoted.append(c == Char('"') ? 2 * backslashes + 1 : backslashes, Char('\\'));
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, Char('\\'));
  return quoted + Char('"');
}

template <typename Char>
std::basic_string<Char> Quoted(const Char *argument) {
  return Quoted(std::basic_string<Char>(argument));
}

#endif
