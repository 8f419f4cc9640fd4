// The shell both interactive front-ends run in: the program's thread, the wake-up of the
// loop, the time a program has to stop, and the timeout of each wait.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "frontends/shell.h"

namespace {

using namespace std::chrono_literals;
using frontend::Clock;

// Counts from the clock's epoch, so the deadlines and timeouts below are worked out on fixed
// moments and do not depend on the real time.
Clock::time_point At(Clock::duration since) {
  return Clock::time_point{} + since;
}

// Whether `wake` wakes a poll() within `ms`.
bool Wakes(const frontend::Wakeup& wake, int ms) {
  pollfd p{wake.fd(), POLLIN, 0};
  // poll() also reports a descriptor with an error or a hang-up as ready, so the count alone is
  // not enough: POLLIN must be set too.
  return poll(&p, 1, ms) == 1 && (p.revents & POLLIN) != 0;
}

TEST(WaitTimeout, WaitsUntilTheEarliestMomentRoundedUpToAMillisecond) {
  struct Case {
    std::string name;
    std::vector<Clock::duration> moments;  // from now
    int timeout;
  };
  // Rounding 300us down to 0 would make a loop spin until the moment came. Ten minutes are 600'000
  // ms, cut here to the longest wait of 60'000; -1 is poll()'s value for waiting without limit.
  const std::vector<Case> cases = {
      {"no moment: wait for an event", {}, -1},
      {"a moment past: do not wait", {-5ms}, 0},
      {"a moment now", {0ms}, 0},
      {"part of a millisecond is a whole one", {300us}, 1},
      {"whole milliseconds", {16ms}, 16},
      {"the earliest of several", {3s, 16ms, 50ms}, 16},
      {"one past among later ones", {50ms, -1ms}, 0},
      {"a far moment waits the longest wait", {10min}, 60'000},
  };
  const Clock::time_point now = At(1h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frontend::WaitTimeout timeout(now);
    for (Clock::duration moment : c.moments) timeout.until(now + moment);
    EXPECT_EQ(timeout.milliseconds(), c.timeout);
  }
}

TEST(StopDeadline, GivesTheProgramItsTimeFromTheLastStart) {
  frontend::StopDeadline stop(3s);
  EXPECT_FALSE(stop.started());
  EXPECT_FALSE(stop.passed(At(1h))) << "never asked to stop";

  // The limit is 10s + 3s = 13s and counts as passed at 13s exactly, not a millisecond before.
  stop.start(At(10s));
  ASSERT_TRUE(stop.started());
  EXPECT_EQ(stop.at(), At(13s));
  EXPECT_FALSE(stop.passed(At(13s) - 1ms));
  EXPECT_TRUE(stop.passed(At(13s)));

  // The second start moves the limit from 13s to 15s, so 14s, beyond the old limit, is in time
  // again.
  stop.start(At(12s));  // asked again: the time starts again
  EXPECT_FALSE(stop.passed(At(14s)));
  EXPECT_TRUE(stop.passed(At(15s)));
}

TEST(Wakeup, APokeFromAnotherThreadWakesThePollUntilDrained) {
  const frontend::Wakeup wake;
  ASSERT_GE(wake.fd(), 0);
  EXPECT_FALSE(Wakes(wake, 0));
  std::thread poker([&] {
    for (int i = 0; i < 3; ++i) wake.poke();
  });
  EXPECT_TRUE(Wakes(wake, 10'000));
  // The poll may return after the first of the three pokes. Without the join before the drain, a
  // late poke would make the next check fail.
  poker.join();
  wake.drain();  // every poke at once
  EXPECT_FALSE(Wakes(wake, 0));
  wake.poke();
  EXPECT_TRUE(Wakes(wake, 0));
}

TEST(ProgramThread, RunsTheProgramApartAndWakesTheLoopOnceItsOutcomeIsThere) {
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  const frontend::Wakeup wake;
  std::atomic<bool> doneWhenEnded{false};
  std::atomic<bool> onOtherThread{false};
  const std::thread::id loop = std::this_thread::get_id();
  // The callback needs the object whose constructor it is passed to, so it goes through a pointer
  // set afterwards. The program waits for `go`, which is set after the pointer, so the callback
  // cannot find it null.
  frontend::ProgramThread* self = nullptr;
  frontend::ProgramThread program(
      [&] {
        onOtherThread = std::this_thread::get_id() != loop;
        started.wait();
        return frontend::ProgramOutcome{.exitCode = 3,
                                        .halted = true,
                                        .commandInterrupted = true,
                                        .errorReport = "Error 53 in line 10"};
      },
      [&] {
        doneWhenEnded = self->done();
        wake.poke();
      });
  self = &program;
  EXPECT_FALSE(program.done());
  EXPECT_FALSE(Wakes(wake, 20)) << "woken before the program ended";
  go.set_value();
  ASSERT_TRUE(Wakes(wake, 10'000));
  EXPECT_TRUE(program.done());
  const frontend::ProgramOutcome outcome = program.join();
  EXPECT_TRUE(onOtherThread);
  EXPECT_TRUE(doneWhenEnded) << "woken before the outcome was there";
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_TRUE(outcome.halted);
  EXPECT_TRUE(outcome.commandInterrupted);
  EXPECT_EQ(outcome.errorReport, "Error 53 in line 10");
}

TEST(ProgramThread, GoingAwayWaitsForTheProgram) {
  // A front-end that leaves its loop by an exception must not
  // leave the program running on memory that goes with it.
  std::atomic<bool> finished{false};
  {
    frontend::ProgramThread program(
        [&] {
          std::this_thread::sleep_for(20ms);
          finished = true;
          return frontend::ProgramOutcome{};
        },
        [] {});
  }
  // Can hold only if the destructor at the end of the block waited: the program sleeps 20 ms
  // before it sets the flag. The flag is declared outside the block so that it outlives the
  // thread.
  EXPECT_TRUE(finished);
}

}  // namespace
