#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// The number reader shared by typed input and files: from `pos` reads one number as far as
// its text goes (sign, digits, point, E/D exponent, or the ampersand radix forms) and
// returns its value rounded once to single precision. A value beyond the single range comes
// back as the (infinite or huge) double so that storing it can raise the overflow. No digits,
// over 18 digits, or an exponent out of bounds give 0. `pos` ends after the number text.
double ReadNumberText(std::string_view text, std::size_t& pos);

// The number format: a blank or minus sign, the digits, one blank.
std::string FormatNumber(double value);

}  // namespace rt
