/*
 * Keeps in fixed global storage what a fatal signal has to undo, and installs the handlers that
 * read it. Ordinary code registers a change and unregisters it when it is over, while OnFatal may
 * read the same variables between any two of those steps. So data is written first, and the flag,
 * count or descriptor that makes it count comes last. An interrupt touches none of this: it sets
 * gInterrupted, which stays set until ClearInterrupt.
 */
#include "interpreter/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace dircmd {
namespace {

volatile sig_atomic_t gInterrupted = 0;

constexpr int kMaxTemporaries = 8;
constexpr size_t kMaxName = 256;
char gTemporaries[kMaxTemporaries][kMaxName];
int gTemporaryDirs[kMaxTemporaries];
volatile sig_atomic_t gTemporaryUsed[kMaxTemporaries];

constexpr int kMaxChildren = 32;
volatile sig_atomic_t gChildren[kMaxChildren];
volatile sig_atomic_t gChildCount = 0;

termios gSavedModes{};
volatile sig_atomic_t gChangedTerminal = -1;
termios gSavedOutputModes{};
volatile sig_atomic_t gChangedOutput = -1;

volatile sig_atomic_t gProgressLineFd = -1;

void OnInterrupt(int) {
  gInterrupted = 1;
}

void OnFatal(int sig) {
  // The signal raised again is delivered only once this returns, to the code it interrupted.
  const int saved = errno;
  if (const int fd = gProgressLineFd; fd >= 0) {
    static constexpr char kErase[] = "\r\x1b[K";
    // write may be called from a signal handler, where stdio may not; the size less one leaves out
    // the closing NUL.
    [[maybe_unused]] const ssize_t n = write(fd, kErase, sizeof kErase - 1);
  }
  if (gChangedTerminal >= 0) tcsetattr(gChangedTerminal, TCSANOW, &gSavedModes);
  if (gChangedOutput >= 0) tcsetattr(gChangedOutput, TCSANOW, &gSavedOutputModes);
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (gTemporaryUsed[i]) unlinkat(gTemporaryDirs[i], gTemporaries[i], 0);
  }
  for (int i = 0; i < gChildCount; ++i) kill(static_cast<pid_t>(gChildren[i]), sig);
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read must return so the flag is seen
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnFatal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
}

bool Interrupted() {
  return gInterrupted != 0;
}
void ClearInterrupt() {
  gInterrupted = 0;
}

void RegisterTemporary(int dirFd, const std::string& name) {
  // The closing NUL must fit too, so 255 bytes is the longest name kept. A longer one, or a ninth
  // at the same time, is not recorded.
  if (name.size() >= kMaxName) return;
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (!gTemporaryUsed[i]) {
      memcpy(gTemporaries[i], name.c_str(), name.size() + 1);
      gTemporaryDirs[i] = dirFd;
      gTemporaryUsed[i] = 1;  // last: the handler looks at the entry from now on
      return;
    }
  }
}

void UnregisterTemporary(int dirFd, const std::string& name) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    if (gTemporaryUsed[i] && gTemporaryDirs[i] == dirFd && name == gTemporaries[i]) {
      gTemporaryUsed[i] = 0;
    }
  }
}

// The mask found here is put back whole, so an inner HeldSignals ends without releasing what an
// outer one still holds.
HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

HeldSignals::~HeldSignals() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void RegisterChild(int pid) {
  if (gChildCount < kMaxChildren) {
    // Filled before the count grows, so the handler never hands kill an unset slot: a pid of 0
    // would signal the whole process group.
    gChildren[gChildCount] = pid;
    gChildCount = gChildCount + 1;
  }
}

void ForgetChildren() {
  gChildCount = 0;
}

void RegisterTerminalModes(int fd, const termios& modes) {
  gSavedModes = modes;  // before the descriptor, which tells the handler to use them
  gChangedTerminal = fd;
}

void UnregisterTerminalModes() {
  gChangedTerminal = -1;
}

void RegisterProgressLine(int fd) {
  gProgressLineFd = fd;
}

void UnregisterProgressLine() {
  gProgressLineFd = -1;
}

void RegisterOutputModes(int fd, const termios& modes) {
  gSavedOutputModes = modes;
  gChangedOutput = fd;
}

void UnregisterOutputModes() {
  gChangedOutput = -1;
}

}  // namespace dircmd
