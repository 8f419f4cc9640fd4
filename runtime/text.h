#pragma once
#include <string>

namespace rt {

// Strings of the PC character set, 0 to 32767 bytes, with value semantics.
using Text = std::string;
inline constexpr std::size_t kMaxTextLength = 32767;

}  // namespace rt
