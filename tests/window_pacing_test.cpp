// When the window draws: a change within a refresh; a flood a few times a second, and its
// last screen soon after it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "frontends/window/pacing.h"

namespace {

using namespace std::chrono_literals;
using win::FramePacer;
using Clock = FramePacer::Clock;

// A frame is taken at 0 (a flood or not); the video model then changes every millisecond
// from `changesFrom` up to `changesUntil`, and the window asks `due` when it woke for the
// first change and whenever next() says. Gives when the next frame is drawn, in ms.
long DrawnAt(bool flood, int changesFrom, int changesUntil) {
  const Clock::time_point zero{};
  auto generationAt = [&](long ms) {
    return 1 + static_cast<uint64_t>(
                   std::clamp<long>(ms - changesFrom + 1, 0, changesUntil - changesFrom + 1));
  };
  FramePacer pacer;
  pacer.taken(zero, 1, flood);
  long now = changesFrom;
  for (int asks = 0; asks < 1000; ++asks) {
    if (pacer.due(zero + std::chrono::milliseconds(now), [&] { return generationAt(now); })) {
      return now;
    }
    const long next = std::chrono::ceil<std::chrono::milliseconds>(pacer.next() - zero).count();
    EXPECT_GT(next, now) << "asked again at once";
    now = std::max(next, now + 1);
  }
  return -1;
}

TEST(FramePacer, DrawsAChangeWithinARefreshAndAFloodAFewTimesASecond) {
  const long refresh = FramePacer::kRefresh.count();
  const long flood = FramePacer::kFloodRefresh.count();
  const long still = FramePacer::kStill.count();
  struct Case {
    std::string name;
    bool flood;
    int changesFrom, changesUntil;
    long earliest, latest;  // when the frame may be drawn
  };
  const std::vector<Case> cases = {
      {"a change soon after a frame waits for the refresh", false, 5, 5, refresh, refresh},
      {"a change long after a frame is drawn at once", false, 40, 40, 40, 40},
      {"output that goes on is drawn at the display's pace", false, 1, 500, refresh, refresh},
      {"a flood that goes on is drawn a few times a second", true, 1, 500, flood, flood},
      {"a flood that stops is drawn once the screen holds still", true, 1, 30, 30, 30 + 2 * still},
      {"one change after a flood is drawn within two still periods", true, 3, 3, 3, 3 + 2 * still},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long at = DrawnAt(c.flood, c.changesFrom, c.changesUntil);
    EXPECT_GE(at, c.earliest);
    EXPECT_LE(at, c.latest);
  }
}

TEST(FramePacer, AFloodIsAFrameThatReplacedTheWholeScreen) {
  struct Case {
    std::string name;
    int scrolls;
    int dirtyRows;
    bool floods;
  };
  const std::vector<Case> cases = {
      {"every row above the last scrolled away", host::kTextRows - 1, 1, true},
      {"fewer scrolls than rows", host::kTextRows - 2, host::kTextRows - 1, false},
      {"every row changed in place", 0, host::kTextRows, true},
      {"one row typed into", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Frame frame;
    frame.scrolls = c.scrolls;
    for (int r = 0; r < c.dirtyRows; ++r) frame.dirtyRows.set(static_cast<std::size_t>(r));
    EXPECT_EQ(FramePacer::Floods(frame), c.floods);
  }
}

}  // namespace
