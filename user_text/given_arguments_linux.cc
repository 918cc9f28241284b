#include "given_arguments.h"

std::string ArgumentAsUtf8(const std::string &argument) { return argument; }

bool ArgumentsLostCharacters() { return false; }
