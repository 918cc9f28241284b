// Confirm without the right to store: an administrator is asked, outside the
// window, to store the address with vdr's command line, which opens no display.
#ifndef SERVER_TOOL_ADMINISTRATOR_REQUEST_H
#define SERVER_TOOL_ADMINISTRATOR_REQUEST_H

#include <functional>
#include <string>

struct AdministratorAnswer {
  enum class Kind {
    kStored,     // stored; `reason` holds a warning, or is empty
    kNotStored,  // the administrator's vdr did not store; `reason` says why
    kNotGiven,   // no administrator's right was given: nothing ran
  };
  Kind kind;
  std::string reason;
};

// Starts asking; `answered` runs on the main loop once the answer is in.
// False, with nothing started, when nobody can be asked here.
bool AskAdministratorToStore(const std::string &address,
                             std::function<void(const AdministratorAnswer &)> answered);

// What the administrator's vdr said on its error output, with its status.
AdministratorAnswer AnswerFrom(int exit_status, const std::string &errors);

#endif
