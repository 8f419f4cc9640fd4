#pragma once
#include "host/dos.h"

namespace rt {

// The error number raised for a failure of the operating system: a critical device error by
// the critical-error table, any other by the operating-system error table (a code above 18
// gives 51).
int ErrorNumberFor(host::DosError error);

}  // namespace rt
