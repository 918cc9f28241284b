// The standard streams as the programs use them for the person who runs them.
#ifndef USER_TEXT_STANDARD_STREAMS_H
#define USER_TEXT_STANDARD_STREAMS_H

#include <cstdio>
#include <string>

// Writes one line of UTF-8 text to `stream` (stdout or stderr) so that the user can read it.
void PrintLine(std::FILE *stream, const std::string &line);
void PrintErrorLine(const std::string &line);

// Gives a closed stdin, stdout or stderr a file of its own before anything else
// is opened, which would otherwise take its number and receive what is written
// there (the X connection, for one). Writing to a stdout that was closed fails.
void ReserveStandardStreams();

// Flushes and closes stdout: false when what was written there did not all get out
// (a full disk, a closed pipe), which a program must not report as success.
bool CloseStandardOutput();

#endif
