#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "host/base/unique_fd.h"

// What every interactive front-end does around its own event loop: the program runs on a
// thread of its own, the loop is woken when it ends, and a program that was asked to stop
// (its keyboard closed) gets a while to do so before the front-end leaves without it.
namespace frontend {

using Clock = std::chrono::steady_clock;

// How the program on the machine ended.
struct ProgramOutcome {
  int exitCode = 0;
  bool halted = false;              // it stopped because the keyboard closed under it
  bool commandInterrupted = false;  // ... while a command ran, which was ended
  std::string errorReport;          // the error report line, when it ended with one
};

// An eventfd that other threads poke to wake a poll() on fd(). Without one (eventfd failed)
// fd() is -1, which poll() passes over, and a poke does nothing.
class Wakeup {
 public:
  Wakeup();
  int fd() const { return fd_.get(); }
  // From any thread, with any lock held: it never blocks.
  void poke() const;
  // Takes the pokes that came, so that poll() waits again.
  void drain() const;

 private:
  base::UniqueFd fd_;
};

// The program on a thread of its own, started at once. `ended` runs on that thread after the
// program returned, to wake the front-end's loop; done() is true by then. The thread is
// joined at the latest when this goes, unless it was left.
class ProgramThread {
 public:
  ProgramThread(std::function<ProgramOutcome()> program, std::function<void()> ended);
  ~ProgramThread();
  ProgramThread(const ProgramThread&) = delete;
  ProgramThread& operator=(const ProgramThread&) = delete;

  bool done() const { return done_; }
  // Waits for the program's end (at once after done()) and gives its outcome.
  ProgramOutcome join();
  // The program did not stop: the process leaves without it (by _exit, which ends the
  // thread too), so it is not waited for.
  void leave();

 private:
  ProgramOutcome outcome_;
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: started once the rest is there
};

// How long a program asked to stop (a hang-up, a closed window) may take before the
// front-end leaves without it.
class StopDeadline {
 public:
  explicit StopDeadline(Clock::duration patience) : patience_(patience) {}
  // The program was asked to stop at `now`: its time starts, or starts again.
  void start(Clock::time_point now) { at_ = now + patience_; }
  bool started() const { return at_.has_value(); }
  std::optional<Clock::time_point> at() const { return at_; }
  // Whether the program has had its time.
  bool passed(Clock::time_point now) const { return at_ && now >= *at_; }

 private:
  Clock::duration patience_;
  std::optional<Clock::time_point> at_;
};

// The timeout of one wait (poll(), SDL_WaitEventTimeout) that must end by the earliest of the
// moments given, seen from `now`.
class WaitTimeout {
 public:
  // The longest wait given: a far moment only costs a wake-up that finds nothing to do.
  static constexpr std::chrono::milliseconds kLongest{60'000};

  explicit WaitTimeout(Clock::time_point now) : now_(now) {}
  void until(Clock::time_point when) { earliest_ = earliest_ ? std::min(*earliest_, when) : when; }
  // In whole milliseconds rounded up, so that the wait never ends just before the moment and
  // comes round again at once; 0 for a moment past, -1 (no timeout) when none was given.
  int milliseconds() const;

 private:
  Clock::time_point now_;
  std::optional<Clock::time_point> earliest_;
};

}  // namespace frontend
