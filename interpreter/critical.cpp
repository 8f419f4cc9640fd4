/*
 * Sorts errno values into device failures and settles each one: Retrying passes CriticalError only
 * codes of 0 or more from CriticalCodeFor, and the answer repeats the attempt, ends it as failed,
 * or leaves by exception.
 */
#include "interpreter/critical.h"

#include <string>

#include "host/base/channel.h"
#include "interpreter/channel.h"
#include "interpreter/keyboard.h"
#include "interpreter/output.h"

namespace dircmd {

int CriticalCodeFor(int err, bool writing) {
  if (err == EROFS) return kWriteProtected;
  if (err == EIO) return writing ? kWriteFault : kReadFault;
  return -1;
}

CriticalAction CriticalError(int code, char drive, bool writing) {
  const char* what = code == kWriteProtected  ? "Write protect error"
                     : code == kDriveNotReady ? "Not ready"
                     : code == kWriteFault    ? "Write fault error"
                     : code == kReadFault     ? "Read fault error"
                                              : "General failure";
  std::string text = std::string(what) + (writing ? " writing drive " : " reading drive ");
  text += drive;
  Message(text);
  if (HaveChannel()) {
    const char record[2] = {base::kChannelCritical, static_cast<char>(code)};
    SendOnChannel(std::string_view(record, 2));
    return CriticalAction::Fail;
  }
  switch (AskKey("Abort, Retry, Fail?", "ARF")) {
    case 'A':
      throw AbortLine{};
    case 'R':
      return CriticalAction::Retry;
    // Besides F, this takes the 0 that AskKey gives when no key can be read, so Retrying ends
    // instead of looping with nobody to answer.
    default:
      return CriticalAction::Fail;
  }
}

}  // namespace dircmd
