#pragma once
#include <cstdint>

namespace host {

// One PC keyboard event as the BIOS hands it over: a character code, or 0 with an
// extended (scan) code for keys that have no character (arrows, function keys).
struct Key {
  uint8_t code = 0;
  uint8_t extended = 0;

  static constexpr Key Char(uint8_t c) { return Key{c, 0}; }
  static constexpr Key Extended(uint8_t x) { return Key{0, x}; }
  constexpr bool isExtended() const { return code == 0; }
  friend constexpr bool operator==(Key, Key) = default;
};

// Extended codes used across the project.
namespace scan {
inline constexpr uint8_t F1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t Home = 71;
inline constexpr uint8_t Up = 72;
inline constexpr uint8_t PgUp = 73;
inline constexpr uint8_t Left = 75;
inline constexpr uint8_t Right = 77;
inline constexpr uint8_t End = 79;
inline constexpr uint8_t Down = 80;
inline constexpr uint8_t PgDn = 81;
inline constexpr uint8_t Ins = 82;
inline constexpr uint8_t Del = 83;
}  // namespace scan

}  // namespace host
