#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/key.h"
#include "host/keyboard.h"

namespace host {

// Where a child's terminal output goes. `received` gets the bytes in order, in pieces of any
// size; what it appends to `reply` is written back to the child as terminal input (the
// answer to a cursor-position or attributes query).
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual void received(std::string_view bytes, std::string& reply) = 0;
};

struct LaunchRequest {
  std::string program;            // host path, run as it stands (no PATH search, no shell)
  std::vector<std::string> args;  // after argv[0], which is `program`
};

struct LaunchOutcome {
  std::optional<DosError> launchError;  // nothing ran
  int exitStatus = 0;  // the exit code; 128 + the signal number for a child a signal ended
  std::optional<int> criticalCode;  // the last device failure the child reported
  bool halted = false;              // the keyboard closed while the child ran, so it was ended
};

// Runs a program on a pseudo-terminal of 80 columns by 25 rows and pumps until it has ended
// and its output is drained:
// - The child is a session leader with the terminal as its controlling terminal and as its
//   standard input, output and error; it inherits the current directory and the
//   environment, plus DIRMGR_CHANNEL naming the descriptor of its channel to us. On the
//   channel 'K' says it is about to block for a key, 'C' and a code byte that it met a
//   device failure.
// - Keys go from `keyboard` to the child one at a time, each only when the terminal's input
//   queue is empty and the child wants one: after its 'K', or (for a child that never sent
//   'K') while it has the terminal in non-canonical mode. A child reading whole lines in
//   canonical mode therefore gets no keys from the buffer: at that mode the terminal would
//   echo them while the interpreter is busy printing. When the child waits ('K') and the
//   buffer is empty, the keyboard is polled once, so a starved handler can type.
// - What the child left unread in the input queue goes back in front of the keyboard buffer,
//   in order, when it ends.
// - A break request (one that arrives while the child runs) is sent as the terminal's
//   interrupt character and consumed.
// - When the keyboard closes, the child's process group gets SIGHUP, then SIGKILL if it
//   does not go, and the outcome is `halted`.
// Every descriptor is close-on-exec; the child is reaped before this returns.
LaunchOutcome RunOnTerminal(const LaunchRequest& request, Keyboard& keyboard,
                            TerminalOutput& output);

// A key as the bytes a VT terminal sends for it; Backspace is `erase` (the terminal's VERASE).
// Empty for a key that has no such form.
std::string EncodeKey(Key key, uint8_t erase = ascii::Delete);
// Keys back from such bytes. CR and LF (a CR the terminal translated) give Enter, DEL and BS
// give Backspace; sequences that are not keys (answers to queries) are dropped.
std::vector<Key> DecodeKeys(std::string_view bytes);

}  // namespace host
