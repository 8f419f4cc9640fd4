#pragma once
#include <cerrno>

// Device failures. The interpreter's message is always shown. With DIRMGR_CHANNEL the code
// is reported there and the operation fails; on its own the user is asked
// "Abort, Retry, Fail?" and Abort throws AbortLine.
namespace dircmd {

enum class CriticalAction { Retry, Fail };
struct AbortLine {};
constexpr int kWriteProtected = 0;
constexpr int kDriveNotReady = 2;
constexpr int kWriteFault = 10;
constexpr int kReadFault = 11;
CriticalAction CriticalError(int code, char drive, bool writing);

// EROFS and EIO are device failures; this gives their critical code, or -1 for any other
// errno.
int CriticalCodeFor(int err, bool writing);

struct Attempt {
  bool ok = true;
  int error = 0;        // errno of the failure
  bool device = false;  // a device failure, reported already; the caller tells the others
};

// Tries `attempt` (true on success, errno set on failure) again for as long as a device
// failure it meets is answered Retry.
template <typename F>
Attempt Retrying(char drive, bool writing, F attempt) {
  for (;;) {
    if (attempt()) return Attempt{};
    Attempt failed{false, errno, false};
    int code = CriticalCodeFor(failed.error, writing);
    if (code < 0) return failed;
    failed.device = true;
    if (CriticalError(code, drive, writing) == CriticalAction::Fail) return failed;
  }
}

}  // namespace dircmd
