#include "asking_user.h"

// Windows elevates the whole program at its start (its manifest asks).
bool RunsForAnotherUser() { return false; }

bool BecomeTheAskingUser(std::string *) { return true; }
