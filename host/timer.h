#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace host {

// PC timer ticks per second.
inline constexpr double kTickRate = 18.20648193359375;

// The PC timer tick count. `waitForChange` returns once the count differs from `seen`.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual uint32_t ticks() = 0;
  virtual void waitForChange(uint32_t seen) = 0;
};

// Ticks from a steady clock; waiting sleeps until the next tick boundary.
class SteadyTimer final : public Timer {
 public:
  SteadyTimer();
  uint32_t ticks() override;
  void waitForChange(uint32_t seen) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

// Test clock: time stands still until someone waits, and each wait advances it by exactly
// one tick, so delays take no wall time and their tick counts can be checked.
class VirtualTimer final : public Timer {
 public:
  uint32_t ticks() override { return ticks_; }
  void waitForChange(uint32_t seen) override;
  void advance(uint32_t n) { ticks_ += n; }
  uint64_t waits() const { return waits_; }

 private:
  std::atomic<uint32_t> ticks_{0};
  std::atomic<uint64_t> waits_{0};
};

}  // namespace host
