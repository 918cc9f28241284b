// Standard output whose first failure is kept until the end, for a program
// that must report it and fail even after its work succeeded.
#ifndef USER_TEXT_KEPT_OUTPUT_H
#define USER_TEXT_KEPT_OUTPUT_H

#include <string>

// Writes `text` to stdout; with `now`, at once, for a question that waits for
// an answer. A failure is kept, not reported: false once one happened.
bool WriteOutput(const std::string &text, bool now);

// Flushes and closes stdout: 0 when everything written got out, else the
// errno of the first failure (EIO when stdio kept none).
int CloseKeptOutput();

#endif
