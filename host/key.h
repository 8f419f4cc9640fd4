#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The control bytes by name: as the PC's keys type them, as a terminal sends them and as the
// escape sequences a terminal is sent use them.
namespace ascii {
inline constexpr uint8_t Nul = 0x00;    // Ctrl+@ on a terminal
inline constexpr uint8_t CtrlC = 0x03;  // the terminal's interrupt key
inline constexpr uint8_t CtrlD = 0x04;  // the end of input on a terminal
inline constexpr uint8_t Bel = 0x07;    // also ends an operating system command (OSC)
inline constexpr uint8_t Backspace = 0x08;
inline constexpr uint8_t Tab = 0x09;
inline constexpr uint8_t LineFeed = 0x0A;
inline constexpr uint8_t Enter = 0x0D;  // carriage return
inline constexpr uint8_t Can = 0x18;    // cancels an escape sequence
inline constexpr uint8_t CtrlZ = 0x1A;  // SUB: ends a text, and cancels an escape sequence
inline constexpr uint8_t Escape = 0x1B;
inline constexpr uint8_t Delete = 0x7F;  // what most terminals send for Backspace
}  // namespace ascii

// The bytes a VT terminal sends for a key the PC codes: the one table that the decoders of
// such bytes and the launch bridge's encoder read. Each row is one sequence; a key may have
// several, of which one at most is the form the bridge types to a child.
namespace vt {
enum class Form : uint8_t {
  Ss3,           // ESC O final: the cursor keys in application mode, and F1 to F4
  Keypad,        // ESC O final: the keypad in application mode, the character it types
  Csi,           // CSI final; parameters carry only modifiers, which the PC codes ignore
  CsiFunction,   // CSI final, or CSI 1;m final with a modifier; other first numbers are reports
  Tilde,         // CSI number ~
  LinuxConsole,  // ESC [ [ final: the Linux console's F1 to F5
};

struct Sequence {
  Form form;
  uint8_t code;  // the final byte; for Tilde the number
  Key key;
  bool typed = false;  // the form the launch bridge types to a child for this key
};

inline constexpr std::array<Sequence, 62> kSequences = {{
    {Form::Ss3, 'A', Key::Extended(scan::Up)},
    {Form::Ss3, 'B', Key::Extended(scan::Down)},
    {Form::Ss3, 'C', Key::Extended(scan::Right)},
    {Form::Ss3, 'D', Key::Extended(scan::Left)},
    {Form::Ss3, 'H', Key::Extended(scan::Home)},
    {Form::Ss3, 'F', Key::Extended(scan::End)},
    {Form::Ss3, 'P', Key::Extended(scan::F1), true},
    {Form::Ss3, 'Q', Key::Extended(scan::F2), true},
    {Form::Ss3, 'R', Key::Extended(scan::F3), true},
    {Form::Ss3, 'S', Key::Extended(scan::F4), true},

    {Form::Keypad, 'M', Key::Char(ascii::Enter)},
    {Form::Keypad, 'p', Key::Char('0')},
    {Form::Keypad, 'q', Key::Char('1')},
    {Form::Keypad, 'r', Key::Char('2')},
    {Form::Keypad, 's', Key::Char('3')},
    {Form::Keypad, 't', Key::Char('4')},
    {Form::Keypad, 'u', Key::Char('5')},
    {Form::Keypad, 'v', Key::Char('6')},
    {Form::Keypad, 'w', Key::Char('7')},
    {Form::Keypad, 'x', Key::Char('8')},
    {Form::Keypad, 'y', Key::Char('9')},
    {Form::Keypad, 'j', Key::Char('*')},
    {Form::Keypad, 'k', Key::Char('+')},
    {Form::Keypad, 'm', Key::Char('-')},
    {Form::Keypad, 'n', Key::Char('.')},
    {Form::Keypad, 'o', Key::Char('/')},

    {Form::Csi, 'A', Key::Extended(scan::Up), true},
    {Form::Csi, 'B', Key::Extended(scan::Down), true},
    {Form::Csi, 'C', Key::Extended(scan::Right), true},
    {Form::Csi, 'D', Key::Extended(scan::Left), true},
    {Form::Csi, 'H', Key::Extended(scan::Home), true},
    {Form::Csi, 'F', Key::Extended(scan::End), true},
    {Form::Csi, 'Z', Key::Extended(scan::ShiftTab)},

    {Form::CsiFunction, 'P', Key::Extended(scan::F1)},
    {Form::CsiFunction, 'Q', Key::Extended(scan::F2)},
    {Form::CsiFunction, 'R', Key::Extended(scan::F3)},
    {Form::CsiFunction, 'S', Key::Extended(scan::F4)},

    {Form::Tilde, 1, Key::Extended(scan::Home)},
    {Form::Tilde, 7, Key::Extended(scan::Home)},
    {Form::Tilde, 2, Key::Extended(scan::Ins), true},
    {Form::Tilde, 3, Key::Extended(scan::Del), true},
    {Form::Tilde, 4, Key::Extended(scan::End)},
    {Form::Tilde, 8, Key::Extended(scan::End)},
    {Form::Tilde, 5, Key::Extended(scan::PgUp), true},
    {Form::Tilde, 6, Key::Extended(scan::PgDn), true},
    {Form::Tilde, 11, Key::Extended(scan::F1)},
    {Form::Tilde, 12, Key::Extended(scan::F2)},
    {Form::Tilde, 13, Key::Extended(scan::F3)},
    {Form::Tilde, 14, Key::Extended(scan::F4)},
    {Form::Tilde, 15, Key::Extended(scan::F5), true},
    {Form::Tilde, 17, Key::Extended(scan::F6), true},
    {Form::Tilde, 18, Key::Extended(scan::F7), true},
    {Form::Tilde, 19, Key::Extended(scan::F8), true},
    {Form::Tilde, 20, Key::Extended(scan::F9), true},
    {Form::Tilde, 21, Key::Extended(scan::F10), true},
    {Form::Tilde, 23, Key::Extended(scan::F11)},
    {Form::Tilde, 24, Key::Extended(scan::F12)},

    {Form::LinuxConsole, 'A', Key::Extended(scan::F1)},
    {Form::LinuxConsole, 'B', Key::Extended(scan::F2)},
    {Form::LinuxConsole, 'C', Key::Extended(scan::F3)},
    {Form::LinuxConsole, 'D', Key::Extended(scan::F4)},
    {Form::LinuxConsole, 'E', Key::Extended(scan::F5)},
}};

// The key of the sequence of `form` with the final byte or number `code`.
constexpr std::optional<Key> KeyOf(Form form, int code) {
  for (const Sequence& s : kSequences) {
    if (s.form == form && s.code == code) return s.key;
  }
  return std::nullopt;
}

// The bytes of a sequence without parameters.
inline std::string BytesOf(const Sequence& s) {
  std::string out(1, static_cast<char>(ascii::Escape));
  switch (s.form) {
    case Form::Ss3:
    case Form::Keypad:
      out += 'O';
      break;
    case Form::LinuxConsole:
      out += "[[";
      break;
    default:
      out += '[';
  }
  if (s.form == Form::Tilde) {
    out += std::to_string(s.code);
    out += '~';
  } else {
    out += static_cast<char>(s.code);
  }
  return out;
}

}  // namespace vt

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
