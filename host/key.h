#pragma once
#include <array>
#include <cstdint>
#include <string_view>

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

// The extended codes of the PC keyboard's keys without a character.
namespace scan {
inline constexpr uint8_t CtrlAt = 3;  // Ctrl+@ (Ctrl+2), the key that types the zero byte
inline constexpr uint8_t AltBackspace = 14;
inline constexpr uint8_t ShiftTab = 15;
inline constexpr uint8_t F1 = 59;
inline constexpr uint8_t F2 = 60;
inline constexpr uint8_t F3 = 61;
inline constexpr uint8_t F4 = 62;
inline constexpr uint8_t F5 = 63;
inline constexpr uint8_t F6 = 64;
inline constexpr uint8_t F7 = 65;
inline constexpr uint8_t F8 = 66;
inline constexpr uint8_t F9 = 67;
inline constexpr uint8_t F10 = 68;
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
inline constexpr uint8_t F11 = 133;
inline constexpr uint8_t F12 = 134;
}  // namespace scan

// F1 to F12 in order: the function key n is kFunctionKeys[n - 1].
inline constexpr std::array<uint8_t, 12> kFunctionKeys = {
    scan::F1, scan::F2, scan::F3, scan::F4,  scan::F5,  scan::F6,
    scan::F7, scan::F8, scan::F9, scan::F10, scan::F11, scan::F12};

// Character codes of keys that type a control character.
namespace ascii {
inline constexpr uint8_t Backspace = 8;
inline constexpr uint8_t Tab = 9;
inline constexpr uint8_t Enter = 13;
inline constexpr uint8_t Escape = 27;
}  // namespace ascii

// Alt with a key of the US layout gives that key's extended code; the key is named by the
// character it types unshifted.
struct AltKey {
  char unshifted;
  uint8_t extended;
};
inline constexpr std::array<AltKey, 47> kAltKeys = {{
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'[', 26},  {']', 27},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},
    {'g', 34},  {'h', 35},  {'j', 36},  {'k', 37},  {'l', 38},  {';', 39},  {'\'', 40}, {'`', 41},
    {'\\', 43}, {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},  {'b', 48},  {'n', 49},  {'m', 50},
    {',', 51},  {'.', 52},  {'/', 53},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},
    {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
}};

// The names of the keys a key script may write in braces, {F1} or {ENTER}.
struct NamedKey {
  std::string_view name;
  Key key;
};
inline constexpr std::array<NamedKey, 24> kKeyNames = {{
    {"ENTER", Key::Char(ascii::Enter)},  {"ESC", Key::Char(ascii::Escape)},
    {"BS", Key::Char(ascii::Backspace)}, {"TAB", Key::Char(ascii::Tab)},
    {"LEFT", Key::Extended(scan::Left)}, {"RIGHT", Key::Extended(scan::Right)},
    {"UP", Key::Extended(scan::Up)},     {"DOWN", Key::Extended(scan::Down)},
    {"HOME", Key::Extended(scan::Home)}, {"END", Key::Extended(scan::End)},
    {"PGUP", Key::Extended(scan::PgUp)}, {"PGDN", Key::Extended(scan::PgDn)},
    {"INS", Key::Extended(scan::Ins)},   {"DEL", Key::Extended(scan::Del)},
    {"F1", Key::Extended(scan::F1)},     {"F2", Key::Extended(scan::F2)},
    {"F3", Key::Extended(scan::F3)},     {"F4", Key::Extended(scan::F4)},
    {"F5", Key::Extended(scan::F5)},     {"F6", Key::Extended(scan::F6)},
    {"F7", Key::Extended(scan::F7)},     {"F8", Key::Extended(scan::F8)},
    {"F9", Key::Extended(scan::F9)},     {"F10", Key::Extended(scan::F10)},
}};

}  // namespace host
