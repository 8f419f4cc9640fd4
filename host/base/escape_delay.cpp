/*
 * Reads a delay out of text, the environment overload passing what getenv finds to the one that
 * parses.
 */
#include "host/base/escape_delay.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace base {

std::chrono::milliseconds EscapeDelay(const char* escdelay, std::chrono::milliseconds fallback) {
  if (escdelay == nullptr) return fallback;
  const std::string_view text = escdelay;
  long ms = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // The number must use up the whole text: "25ms" stops at the m and "" parses nothing, so both
  // give the fallback.
  if (error != std::errc() || end != text.data() + text.size() || ms < 0 || ms > 60000) {
    return fallback;
  }
  return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds EscapeDelay(std::chrono::milliseconds fallback) {
  return EscapeDelay(std::getenv("ESCDELAY"), fallback);
}

}  // namespace base
