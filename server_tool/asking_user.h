// vdr run as root for another user (sudo, pkexec): only the store may use
// root's rights; the window runs as the user who asked.
#ifndef SERVER_TOOL_ASKING_USER_H
#define SERVER_TOOL_ASKING_USER_H

#include <string>

// Root's rights were lent for this run by another user, who asked.
bool RunsForAnotherUser();

// Gives up root's rights for good and becomes the user who asked, groups
// included. False, with the reason, when that cannot be done completely.
bool BecomeTheAskingUser(std::string *failure);

#endif
