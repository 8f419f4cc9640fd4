#pragma once
#include <chrono>

namespace base {

// How long a lone Escape waits for the rest of a key's sequence: ESCDELAY in milliseconds,
// as curses programs take it, or `fallback` when it is unset or not a number from 0 to
// 60000.
std::chrono::milliseconds EscapeDelay(const char* escdelay, std::chrono::milliseconds fallback);

// The same from this process's environment.
std::chrono::milliseconds EscapeDelay(std::chrono::milliseconds fallback);

}  // namespace base
