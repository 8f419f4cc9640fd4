#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

#include "host/video.h"

namespace win {

// When the window draws the next frame. A change is shown at most one refresh after it
// came. Output that replaces the whole screen from one frame to the next (a flood: text
// scrolling past faster than anyone reads it) is shown a few times a second instead, which
// leaves the processor and the display server's copying to the command, and its last
// screen as soon as the screen holds still.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRefresh{16};
  static constexpr std::chrono::milliseconds kFloodRefresh{100};
  // How long a flooded screen must stay unchanged to count as still: the flood's last
  // screen is drawn within two of these after its last change.
  static constexpr std::chrono::milliseconds kStill{8};

  // Whether `frame` replaced the whole screen since the frame before it.
  static bool Floods(const host::Frame& frame);

  // A frame was taken at `now`, holding the video model's `generation`.
  void taken(Clock::time_point now, uint64_t generation, bool flood);
  // A change is pending: whether to draw it at `now`. `generation` gives the video model's
  // generation now; it is asked only while flooding.
  bool due(Clock::time_point now, const std::function<uint64_t()>& generation);
  // When to ask `due` again while a change is pending.
  Clock::time_point next() const;
  // When a picture that only needs showing again (resized, exposed) may be shown.
  Clock::time_point refreshAt() const { return last_ + kRefresh; }

 private:
  Clock::time_point last_{};
  Clock::time_point looked_{};
  uint64_t seen_ = 0;
  bool flood_ = false;
};

}  // namespace win
