// The calls of one seeding as one change of the registry, where it can make one.
#ifndef SEEDER_AS_ONE_CHANGE_H
#define SEEDER_AS_ONE_CHANGE_H

#include <functional>

#include "registry.h"

// Runs `change`. On the stand-in its calls become one durable change, kept
// only when it returns ERROR_SUCCESS; Windows' registry has no such change,
// so there `change` undoes its own steps.
LONG AsOneChange(const std::function<LONG()> &change);

#endif
