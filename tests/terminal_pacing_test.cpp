// When the terminal draws: at most one frame per interval, and at once a change the program
// waits on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/pacing.h"

namespace {

using term::FramePacer;
using Clock = FramePacer::Clock;

// The virtual clock's times, in ms from a start an hour after the steady clock's epoch, as a
// running machine's are.
const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

Clock::time_point At(long ms) {
  return kStart + std::chrono::milliseconds(ms);
}

long Ms(Clock::time_point t) {
  return std::chrono::ceil<std::chrono::milliseconds>(t - kStart).count();
}

// A frame is drawn at 0; the screen changes at `changeAt`, which wakes the terminal's loop;
// from `waitsAt` on the program waits for a key with that change not drawn, which wakes the
// loop too. The loop asks `due` whenever it wakes, and wakes again when next() says. Gives
// when the change is drawn, in ms.
long DrawnAt(long changeAt, std::optional<long> waitsAt) {
  FramePacer pacer;
  pacer.drawn(At(0));
  bool waitTold = waitsAt.has_value();  // the program's word, taken by the pacer
  std::vector<long> wakes = {changeAt};
  if (waitsAt && *waitsAt >= changeAt) wakes.push_back(*waitsAt);
  for (int turns = 0; turns < 100 && !wakes.empty(); ++turns) {
    const long now = *std::min_element(wakes.begin(), wakes.end());
    std::erase(wakes, now);
    auto programWaits = [&] {
      const bool waits = waitTold && now >= *waitsAt;
      if (waits) waitTold = false;
      return waits;
    };
    if (pacer.due(At(now), programWaits)) return now;
    const long next = Ms(pacer.next());
    EXPECT_GT(next, now) << "asked again at once";
    wakes.push_back(next);
  }
  return -1;
}

TEST(TerminalFramePacer, DrawsAtMostOneFramePerIntervalAndAtOnceWhatTheProgramWaitsOn) {
  const long interval = FramePacer::kInterval.count();
  struct Case {
    std::string name;
    long changeAt;
    std::optional<long> waitsAt;
    long drawnAt;
  };
  const std::vector<Case> cases = {
      {"a change soon after a frame waits for the interval", 5, std::nullopt, interval},
      {"a change at the end of the interval is drawn at once", interval, std::nullopt, interval},
      {"a change long after a frame is drawn at once", 40, std::nullopt, 40},
      {"a change the program then waits on is drawn when it waits", 5, 9, 9},
      {"a change the program waits on at once is drawn at once", 3, 3, 3},
      {"a wait that ends after the interval changes nothing", 5, interval + 4, interval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrawnAt(c.changeAt, c.waitsAt), c.drawnAt);
  }
}

TEST(TerminalFramePacer, OutputThatGoesOnIsDrawnOncePerInterval) {
  // The screen changes every millisecond from the start; the loop is woken by each change
  // and draws whenever the pacer says. The first frame is drawn at once.
  FramePacer pacer;
  std::vector<long> frames;
  for (long now = 0; now <= 200; ++now) {
    if (pacer.due(At(now), [] { return false; })) {
      pacer.drawn(At(now));
      frames.push_back(now);
    }
  }
  const long interval = FramePacer::kInterval.count();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(200 / interval + 1));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i], static_cast<long>(i) * interval);
  }
}

TEST(TerminalFramePacer, TakesTheProgramsWordOnlyWhenItDecides) {
  // The word that the program waits is taken (cleared) when asked: asked after the interval,
  // it would be lost for the next change, which then waited a whole interval.
  FramePacer pacer;
  pacer.drawn(At(0));
  int asked = 0;
  auto programWaits = [&] {
    ++asked;
    return false;
  };
  EXPECT_TRUE(pacer.due(At(FramePacer::kInterval.count()), programWaits));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(pacer.due(At(1), programWaits));
  EXPECT_EQ(asked, 1);
}

}  // namespace
