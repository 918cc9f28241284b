// How vdr's text outside its window reaches the person who started it.
#ifndef SERVER_TOOL_USER_TEXT_H
#define SERVER_TOOL_USER_TEXT_H

#include <string>

// Text that was asked for, such as the usage, as it is (UTF-8).
void ShowRequestedText(const std::string &text);

// One line saying why vdr failed (UTF-8, without its newline).
void ShowFailureLine(const std::string &line);

#endif
