// The number reader: any text, from any start, stops inside the text, and a number it reads
// in the single range is shown by the number format as text that reads back to that number
// as far as the digits shown go.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "runtime/numbers.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= text.size() && start < 4; ++start) {
    std::size_t pos = start;
    const double value = rt::ReadNumberText(text, pos);
    Check(pos >= start && pos <= text.size(), "the reader stays inside the text");
    Check(!std::isnan(value), "the reader never gives NaN");
    Check(pos > start || value == 0 || start >= text.size(), "a value needs text");
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) continue;
    Check(static_cast<double>(static_cast<float>(value)) == value, "a value in range is a single");
    Check(!(value == 0 && std::signbit(value)), "no negative zero");

    const std::string shown = rt::FormatNumber(value);
    Check(shown.size() >= 2 && (shown[0] == ' ' || shown[0] == '-') && shown.back() == ' ',
          "the format is a sign place, digits and a blank");
    // The sign is part of the number text; the leading blank is not.
    const std::string_view digits(shown.data() + (shown[0] == ' ' ? 1 : 0),
                                  shown.size() - (shown[0] == ' ' ? 2 : 1));
    std::size_t again = 0;
    const double reread = rt::ReadNumberText(digits, again);
    Check(again == digits.size(), "the shown number is read to its end");
    // Seven digits are not always enough to tell neighbouring singles apart, but what is
    // shown is the number to those digits; whole numbers below 10^16 are shown exactly.
    if (std::fabs(value) < 1e16 && value == std::floor(value)) {
      Check(reread == value, "a whole number reads back exactly");
    } else {
      Check(std::fabs(reread - value) <= std::fabs(value) * 1e-6 + 1.5e-45,
            "the shown number reads back as the number to seven digits");
    }
  }
  return 0;
}
