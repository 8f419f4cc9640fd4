/*
 * Counts PC timer ticks, either by scaling the time since construction or, in the virtual clock,
 * by having a wait move the count itself.
 */
#include "host/timer.h"

#include <cmath>
#include <thread>

namespace host {

SteadyTimer::SteadyTimer() : start_(std::chrono::steady_clock::now()) {}

uint32_t SteadyTimer::ticks() {
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(elapsed.count() * kTickRate)));
}

void SteadyTimer::waitForChange(uint32_t seen) {
  while (ticks() == seen) {
    uint64_t next = static_cast<uint64_t>(seen) + 1;
    // The cast cuts the boundary down to a whole clock step, so a sleep may end just early; the
    // loop then tests again.
    auto at = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(static_cast<double>(next) / kTickRate));
    std::this_thread::sleep_until(at);
  }
}

void VirtualTimer::waitForChange(uint32_t seen) {
  ++waits_;
  if (ticks_ == seen) ++ticks_;
}

}  // namespace host
