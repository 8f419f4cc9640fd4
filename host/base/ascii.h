#pragma once

#include <string>
#include <string_view>

// DOS names and the program's words compare without regard to ASCII case only: a byte
// outside 'a'..'z' (a CP437 letter, a UTF-8 byte) stays as it is, whatever the locale says.
namespace base {

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view text);

// <0, 0 or >0 as `a` sorts before, with or after `b` when case is ignored.
int CompareAsciiNoCase(std::string_view a, std::string_view b);

}  // namespace base
