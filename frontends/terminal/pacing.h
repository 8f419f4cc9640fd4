#pragma once
#include <chrono>
#include <functional>

namespace term {

// When the terminal draws the next frame: at most one frame per interval, so that fast
// output is shown at the terminal's pace. A change the program waits on (it reads a key with
// the change not drawn yet) is drawn at once instead, since nothing more is coming for a
// while. The window's pacer (frontends/window/pacing.h) has the same shape; the terminal
// needs no flood rule, since a terminal slower than the output holds back our writes.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{16};

  // A frame was drawn at `now`.
  void drawn(Clock::time_point now) { last_ = now; }
  // A change is pending: whether to draw it at `now`. `programWaits` tells whether the
  // program waits on the change, and takes that word: it is asked only before the interval
  // is over.
  bool due(Clock::time_point now, const std::function<bool()>& programWaits) const {
    return now >= next() || programWaits();
  }
  // When to ask `due` again while a change is pending.
  Clock::time_point next() const { return last_ + kInterval; }

 private:
  Clock::time_point last_{};
};

}  // namespace term
