#pragma once
// Waiting for something another process or thread brings about.
#include <chrono>
#include <functional>

namespace testsupport {

// Asks `predicate` every `interval` until it holds or `patience` has passed (it is asked once
// more at the end); true when it held.
bool Eventually(const std::function<bool()>& predicate, std::chrono::milliseconds patience,
                std::chrono::milliseconds interval = std::chrono::milliseconds(20));

}  // namespace testsupport
