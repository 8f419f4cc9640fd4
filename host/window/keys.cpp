/*
 * Turns SDL key presses, typed text and pasted text into the keys a PC program reads: characters
 * in code page 437 or extended codes. ActionForKey takes a press and its modifiers, tries the
 * window's own shortcuts first, then the key tables, and returns a default action for a key whose
 * character is to come as text input. That text goes through KeysForText, and pasted text through
 * KeysForPaste, which also keeps line ends and tabs. No state is kept between calls.
 */
#include "host/window/keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "host/cp437.h"
#include "host/window/utf8.h"

namespace win {
namespace {

using host::Key;
namespace scan = host::scan;

// Keys that have no character: their extended codes alone, with Shift, with Ctrl and with
// Alt (0 where the PC has no code for the combination).
struct NamedKey {
  SDL_Keycode key;
  uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<NamedKey, 22> kNamedKeys = {{
    {SDLK_F1, scan::F1, 84, 94, 104},
    {SDLK_F2, scan::F1 + 1, 85, 95, 105},
    {SDLK_F3, scan::F1 + 2, 86, 96, 106},
    {SDLK_F4, scan::F1 + 3, 87, 97, 107},
    {SDLK_F5, scan::F1 + 4, 88, 98, 108},
    {SDLK_F6, scan::F1 + 5, 89, 99, 109},
    {SDLK_F7, scan::F1 + 6, 90, 100, 110},
    {SDLK_F8, scan::F1 + 7, 91, 101, 111},
    {SDLK_F9, scan::F1 + 8, 92, 102, 112},
    {SDLK_F10, scan::F1 + 9, 93, 103, 113},
    {SDLK_F11, 133, 135, 137, 139},
    {SDLK_F12, 134, 136, 138, 140},
    {SDLK_HOME, scan::Home, scan::Home, 119, 151},
    {SDLK_UP, scan::Up, scan::Up, 141, 152},
    {SDLK_PAGEUP, scan::PgUp, scan::PgUp, 132, 153},
    {SDLK_LEFT, scan::Left, scan::Left, 115, 155},
    {SDLK_RIGHT, scan::Right, scan::Right, 116, 157},
    {SDLK_END, scan::End, scan::End, 117, 159},
    {SDLK_DOWN, scan::Down, scan::Down, 145, 160},
    {SDLK_PAGEDOWN, scan::PgDn, scan::PgDn, 118, 161},
    {SDLK_INSERT, scan::Ins, scan::Ins, 146, 162},
    {SDLK_DELETE, scan::Del, scan::Del, 147, 163},
}};

// The keypad with Num Lock off moves; with it on, its digits come as text input.
struct KeypadKey {
  SDL_Keycode key;
  SDL_Keycode moves;
};
constexpr std::array<KeypadKey, 10> kKeypad = {{
    {SDLK_KP_7, SDLK_HOME},
    {SDLK_KP_8, SDLK_UP},
    {SDLK_KP_9, SDLK_PAGEUP},
    {SDLK_KP_4, SDLK_LEFT},
    {SDLK_KP_6, SDLK_RIGHT},
    {SDLK_KP_1, SDLK_END},
    {SDLK_KP_2, SDLK_DOWN},
    {SDLK_KP_3, SDLK_PAGEDOWN},
    {SDLK_KP_0, SDLK_INSERT},
    {SDLK_KP_PERIOD, SDLK_DELETE},
}};

// Alt with a key that types a character gives the key's scan code, row by row of the PC
// keyboard: the digit row from 120, the rest from the key's own code.
struct AltRow {
  std::string_view keys;
  uint8_t first;
};
constexpr std::array<AltRow, 5> kAltRows = {{
    {"1234567890-=", 120},
    {"qwertyuiop[]", 16},
    {"asdfghjkl;'`", 30},
    {"\\", 43},
    {"zxcvbnm,./", 44},
}};

// The range test comes before the cast: SDL's codes for keys without a character are far above
// 0x7E, and cut down to a char they could match an entry in a row.
std::optional<uint8_t> AltCode(SDL_Keycode key) {
  if (key < 0x20 || key > 0x7E) return std::nullopt;
  const char c = static_cast<char>(key);
  for (const AltRow& row : kAltRows) {
    if (const std::size_t at = row.keys.find(c); at != std::string_view::npos) {
      // Alt+E is at index 2 of the row that starts at 16, so its code is 18.
      return static_cast<uint8_t>(row.first + at);
    }
  }
  return std::nullopt;
}

KeyAction Ext(uint8_t code) {
  return KeyAction{KeyAction::Kind::Key, Key::Extended(code)};
}

KeyAction Char(uint8_t code) {
  return KeyAction{KeyAction::Kind::Key, Key::Char(code)};
}

// The characters of `utf8`, one by one; a byte that starts no character gives U+FFFD.
template <typename Each>
void ForEachCharacter(std::string_view utf8, Each each) {
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8Length(utf8, i);
    each(length == 0 ? U'\uFFFD' : Utf8Code(utf8, i, length));
    // A malformed byte has length 0; stepping over one byte keeps the loop moving and tries the
    // next byte afresh.
    i += std::max<std::size_t>(length, 1);
  }
}

// Control characters and DEL are dropped, and so is a character whose PC code is below 0x20: as a
// key it would look like a control key, 1 being Ctrl+A.
void TypeCharacter(char32_t code, std::vector<host::Key>& keys) {
  if (code < 0x20 || code == 0x7F) return;
  if (const std::optional<uint8_t> pc = host::UnicodeToCp437(code); pc && *pc >= 0x20) {
    keys.push_back(Key::Char(*pc));
  }
}

}  // namespace

KeyAction ActionForKey(SDL_Keycode key, Uint16 modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // AltGr (Mode) types characters of the layout; only a plain Alt makes PC Alt codes.
  const bool alt = (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_MODE) == 0;
  const bool numLock = (modifiers & KMOD_NUM) != 0;

  if (key == SDLK_PAUSE && ctrl) return KeyAction{KeyAction::Kind::Break, {}};
  // Tested before the Ctrl letters below, which would make it character 3. With Alt held as well
  // it goes on to the Alt codes.
  if (key == SDLK_c && ctrl && !alt) return KeyAction{KeyAction::Kind::Break, {}};
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) {
    return KeyAction{KeyAction::Kind::ToggleFullscreen, {}};
  }
  // Tested before the keypad is mapped, so Shift with keypad 0 and Num Lock off gives Ins, not a
  // paste.
  if (key == SDLK_INSERT && shift && !ctrl && !alt) return KeyAction{KeyAction::Kind::Paste, {}};

  for (const KeypadKey& pad : kKeypad) {
    if (pad.key != key) continue;
    // Alt or Ctrl makes the keypad move even with Num Lock on: Ctrl with keypad 7 becomes
    // Ctrl+Home, 119.
    if (numLock && !alt && !ctrl) return {};
    key = pad.moves;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.key != key) continue;
    // Alt wins over Ctrl, and Ctrl over Shift: Ctrl+Shift+F1 gives 94.
    const uint8_t code = alt ? named.alt : ctrl ? named.ctrl : shift ? named.shift : named.plain;
    return code != 0 ? Ext(code) : KeyAction{};
  }

  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Char(ctrl ? 10 : 13);
    case SDLK_BACKSPACE:
      return alt ? Ext(14) : Char(ctrl ? 127 : 8);
    case SDLK_ESCAPE:
      return alt ? Ext(1) : Char(27);
    case SDLK_TAB:
      return shift ? Ext(15) : Char(9);
    default:
      break;
  }
  // Alt is settled before Ctrl, so Ctrl+Alt+A gives extended code 30, not character 1.
  if (alt) {
    const std::optional<uint8_t> code = AltCode(key);
    return code ? Ext(*code) : KeyAction{};
  }
  if (ctrl) {
    if (key >= SDLK_a && key <= SDLK_z) return Char(static_cast<uint8_t>(key - SDLK_a + 1));
    if (key == SDLK_LEFTBRACKET) return Char(27);
    if (key == SDLK_BACKSLASH) return Char(28);
    if (key == SDLK_RIGHTBRACKET) return Char(29);
  }
  return {};
}

std::vector<host::Key> KeysForText(std::string_view utf8) {
  std::vector<host::Key> keys;
  ForEachCharacter(utf8, [&](char32_t code) { TypeCharacter(code, keys); });
  return keys;
}

// CR, LF and CR LF each become one Enter: "a\r\nb" gives a, 13, b, while "\n\n" gives two. Enter
// and Tab are added here because TypeCharacter drops everything below 0x20.
std::vector<host::Key> KeysForPaste(std::string_view utf8) {
  std::vector<host::Key> keys;
  bool afterCr = false;
  ForEachCharacter(utf8, [&](char32_t code) {
    const bool lf = code == U'\n';
    if (code == U'\r' || (lf && !afterCr)) keys.push_back(Key::Char(13));
    if (code == U'\t') keys.push_back(Key::Char(9));
    // Set after the line-end test, which needs to know about the character before this one.
    afterCr = code == U'\r';
    if (!lf) TypeCharacter(code, keys);
  });
  return keys;
}

}  // namespace win
