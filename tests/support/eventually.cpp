/*
 * Polls a condition against a steady-clock deadline, so changes to the wall clock do not alter the
 * wait.
 */
#include "tests/support/eventually.h"

#include <thread>

namespace testsupport {

bool Eventually(const std::function<bool()>& predicate, std::chrono::milliseconds patience,
                std::chrono::milliseconds interval) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!predicate()) {
    // Even zero patience asks twice before giving up.
    if (std::chrono::steady_clock::now() >= end) return predicate();
    std::this_thread::sleep_for(interval);
  }
  return true;
}

}  // namespace testsupport
