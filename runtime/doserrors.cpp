#include "runtime/doserrors.h"

#include <array>

namespace rt {
namespace {

// Indexed by the operating system's error code, 0 to 18.
constexpr std::array<int, 19> kSystemErrors = {
    51,  // 0 none
    51,  // 1 invalid function
    53,  // 2 file not found
    76,  // 3 path not found
    67,  // 4 too many open files
    75,  // 5 access denied
    51,  // 6 invalid handle
    51,  // 7 memory control blocks destroyed
    7,   // 8 insufficient memory
    51,  // 9 invalid memory block address
    51,  // 10 invalid environment
    51,  // 11 invalid format
    51,  // 12 invalid access code
    51,  // 13 invalid data
    51,  // 14 reserved
    53,  // 15 invalid drive
    75,  // 16 attempt to remove the current directory
    74,  // 17 not the same device
    53,  // 18 no more files
};

// Indexed by the critical device error's code, 0 to 15.
constexpr std::array<int, 16> kCriticalErrors = {
    70,  // 0 disk write-protected
    57,  // 1 unit not recognised
    71,  // 2 drive not ready
    51,  // 3 device command not recognised
    72,  // 4 data error
    51,  // 5 bad request structure length
    72,  // 6 seek error
    72,  // 7 media type not recognised
    72,  // 8 sector not found
    27,  // 9 printer out of paper
    72,  // 10 write fault
    72,  // 11 read fault
    57,  // 12 general failure
    51,  // 13 other
    51,  // 14 other
    51,  // 15 other
};

}  // namespace

int ErrorNumberFor(host::DosError error) {
  if (error.critical) {
    if (error.code < 0 || error.code >= static_cast<int>(kCriticalErrors.size())) return 51;
    return kCriticalErrors[static_cast<std::size_t>(error.code)];
  }
  if (error.code < 0 || error.code >= static_cast<int>(kSystemErrors.size())) return 51;
  return kSystemErrors[static_cast<std::size_t>(error.code)];
}

}  // namespace rt
