// A program's arguments as the text the person gave, UTF-8, which is how our
// rules read them.
#ifndef USER_TEXT_GIVEN_ARGUMENTS_H
#define USER_TEXT_GIVEN_ARGUMENTS_H

#include <string>

// One of main()'s arguments as UTF-8: on Linux it is that already; Windows
// gives main() its arguments in the ANSI code page.
std::string ArgumentAsUtf8(const std::string &argument);

// Whether Windows changed an argument (after the program's name) before
// main() saw it: a character the ANSI code page lacks becomes its closest
// match or '?', as "Ωmega" becomes "Omega". Never on Linux.
bool ArgumentsLostCharacters();

#endif
