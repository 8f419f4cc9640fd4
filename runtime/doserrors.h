#pragma once
#include <string_view>

#include "host/dos.h"

namespace rt {

// The error number raised for a failure of the operating system: a critical device error by
// the critical-error table, any other by the operating-system error table (a code above 18
// gives 51).
int ErrorNumberFor(host::DosError error);

// What the failure was, in the tables' words ("access denied", "drive not ready").
std::string_view MeaningOf(host::DosError error);

// What an error number stands for, in words, where no operating-system failure tells more.
std::string_view MeaningOf(int errorNumber);

}  // namespace rt
