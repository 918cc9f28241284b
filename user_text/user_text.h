// How vdr's text outside its window reaches the person who started it.
#ifndef USER_TEXT_USER_TEXT_H
#define USER_TEXT_USER_TEXT_H

#include <string>

// Text that was asked for, such as the usage (UTF-8, without its last
// newline). False when it could not be written.
bool ShowRequestedText(const std::string &text);

// Why vdr failed (UTF-8, one or more lines, without the last newline).
void ShowFailureLine(const std::string &line);

// Someone can see a window this program opens: not so in a service's or
// SYSTEM's window station on Windows.
bool WindowsCanBeSeen();

#endif
