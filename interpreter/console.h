#pragma once
#include <cerrno>
#include <string>

namespace dircmd {

// Ctrl+C: the signal only sets a flag; long loops and blocking reads look at it and stop.
void InstallSignalHandlers();
bool Interrupted();
void ClearInterrupt();

// A file this process is writing under a temporary name. A fatal signal removes it, so an
// interrupted copy leaves nothing behind.
void RegisterTemporary(const std::string& path);
void UnregisterTemporary(const std::string& path);

// The processes of a running pipeline: a fatal signal that ends us ends them too, so none is
// left reading or writing on its own.
void RegisterChild(int pid);
void ForgetChildren();

// Reads one key from the terminal: non-canonical, no echo, one byte at a time, so keys the
// command does not need stay for whoever reads next. A key the terminal sends as a sequence
// (an arrow) is read whole and gives 0. The modes are put back without flushing input, also
// when a fatal signal ends us during the wait. Returns -1 when there is no terminal, at end
// of input, or on Ctrl+C.
int ReadKey();
bool HaveTerminal();

// While alive, the terminal `fd` (if it is one) delivers each key as it is typed, without
// echo; the modes are put back without flushing input, also when a fatal signal ends us.
// One at a time.
class KeyMode {
 public:
  explicit KeyMode(int fd);
  ~KeyMode();
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  bool changed_ = false;
};

// One byte from `fd`, after telling the channel that we wait for it; -1 at end of input or
// on Ctrl+C.
int ReadKeyFrom(int fd);

// Waits until `fd` has something to read, its end, or an error for the read to report;
// false on Ctrl+C, also one that came just before the wait (a read that checked the flag
// and then blocked would miss it for ever).
bool WaitForInput(int fd);

// Text typed at the console, as COPY CON takes it: each key is echoed, Backspace takes back
// a character of the line, Enter ends a line (stored with LF), and Ctrl+Z ends the text at
// the end of its line (Ctrl+D on an empty line at once). False when there is no terminal
// or on Ctrl+C.
bool ReadConsoleText(std::string& text);

// Asks `question` and reads keys until one of `answers` (upper case) comes; returns it in
// upper case, or 0 when no key can be read. The answer is echoed.
char AskKey(const std::string& question, const std::string& answers);

// Tells the program that started us, through DIRMGR_CHANNEL, that we are about to block
// reading `fd`: only when nothing is waiting there already.
void SignalKeyWait(int fd);

// DIRMGR_CHANNEL names an open descriptor: we run on the screen of the program that started
// us, which starts a new row at once after column 80 rather than at the next character.
bool HaveChannel();

// Device failures. The interpreter's message is always shown. With DIRMGR_CHANNEL the code
// is reported there and the operation fails; on its own the user is asked
// "Abort, Retry, Fail?" and Abort throws AbortLine.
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
