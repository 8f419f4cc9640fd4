/*
 * Paces drawing from the time of the last frame taken, and during a flood also by sampling the
 * generation until two successive looks agree or kFloodRefresh has passed.
 */
#include "frontends/window/pacing.h"

#include <algorithm>

namespace win {

bool FramePacer::Floods(const host::Frame& frame) {
  // In mode 0 the last row stays put while the rows above it scroll.
  return frame.scrolls >= host::kTextRows - 1 || frame.dirtyRows.all();
}

void FramePacer::taken(Clock::time_point now, uint64_t generation, bool flood) {
  last_ = now;
  looked_ = now;
  seen_ = generation;
  flood_ = flood;
}

bool FramePacer::due(Clock::time_point now, const std::function<uint64_t()>& generation) {
  if (!flood_) return now >= last_ + kRefresh;
  if (now >= last_ + kFloodRefresh) return true;
  if (now < looked_ + kStill) return false;
  const uint64_t current = generation();
  const bool still = current == seen_;
  // Each look becomes the baseline for the next, so stillness is measured between looks, not since
  // the frame taken.
  seen_ = current;
  looked_ = now;
  return still;
}

FramePacer::Clock::time_point FramePacer::next() const {
  if (!flood_) return last_ + kRefresh;
  return std::min(last_ + kFloodRefresh, looked_ + kStill);
}

}  // namespace win
