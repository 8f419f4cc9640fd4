#include "frontends/window/keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "host/cp437.h"
#include "host/utf8.h"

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
    {SDLK_F1, host::kFunctionKeys[0], 84, 94, 104},
    {SDLK_F2, host::kFunctionKeys[1], 85, 95, 105},
    {SDLK_F3, host::kFunctionKeys[2], 86, 96, 106},
    {SDLK_F4, host::kFunctionKeys[3], 87, 97, 107},
    {SDLK_F5, host::kFunctionKeys[4], 88, 98, 108},
    {SDLK_F6, host::kFunctionKeys[5], 89, 99, 109},
    {SDLK_F7, host::kFunctionKeys[6], 90, 100, 110},
    {SDLK_F8, host::kFunctionKeys[7], 91, 101, 111},
    {SDLK_F9, host::kFunctionKeys[8], 92, 102, 112},
    {SDLK_F10, host::kFunctionKeys[9], 93, 103, 113},
    {SDLK_F11, host::kFunctionKeys[10], 135, 137, 139},
    {SDLK_F12, host::kFunctionKeys[11], 136, 138, 140},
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

// Alt with a key that types a character: the key's extended code, from the key's code in
// the layout (the character it types unshifted).
std::optional<uint8_t> AltCode(SDL_Keycode key) {
  if (key < 0x20 || key > 0x7E) return std::nullopt;
  for (const host::AltKey& alt : host::kAltKeys) {
    if (alt.unshifted == static_cast<char>(key)) return alt.extended;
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
    if (const std::optional<char32_t> code = host::utf8::Next(utf8, i)) {
      each(*code);
    } else {
      each(U'\uFFFD');
      ++i;
    }
  }
}

// A character no PC key types (code page 437 lacks it, or has it only as the symbol of a
// control code) is refused; control characters themselves are no text and go unremarked.
void TypeCharacter(char32_t code, std::vector<host::Key>& keys, bool* refused) {
  if (code < 0x20 || code == 0x7F) return;
  if (const std::optional<uint8_t> pc = host::Cp437KeyFor(code)) {
    keys.push_back(Key::Char(*pc));
  } else if (refused != nullptr) {
    *refused = true;
  }
}

}  // namespace

KeyAction ActionForKey(SDL_Keycode key, Uint16 modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // AltGr (Mode) types characters of the layout; only a plain Alt makes PC Alt codes.
  const bool alt = (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_MODE) == 0;
  const bool numLock = (modifiers & KMOD_NUM) != 0;

  if (((key == SDLK_c && shift) || (key == SDLK_INSERT && !shift)) && ctrl && !alt) {
    return KeyAction{KeyAction::Kind::Copy, {}};
  }
  if (key == SDLK_PAUSE && ctrl) return KeyAction{KeyAction::Kind::Break, {}};
  if (key == SDLK_c && ctrl && !alt) return KeyAction{KeyAction::Kind::Break, {}};
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) {
    return KeyAction{KeyAction::Kind::ToggleFullscreen, {}};
  }
  if (key == SDLK_INSERT && shift && !ctrl && !alt) return KeyAction{KeyAction::Kind::Paste, {}};

  for (const KeypadKey& pad : kKeypad) {
    if (pad.key != key) continue;
    if (numLock && !alt && !ctrl) return {};
    key = pad.moves;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.key != key) continue;
    const uint8_t code = alt ? named.alt : ctrl ? named.ctrl : shift ? named.shift : named.plain;
    return code != 0 ? Ext(code) : KeyAction{};
  }

  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Char(ctrl ? 10 : host::ascii::Enter);
    case SDLK_BACKSPACE:
      return alt ? Ext(scan::AltBackspace) : Char(ctrl ? 127 : host::ascii::Backspace);
    case SDLK_ESCAPE:
      return alt ? Ext(1) : Char(host::ascii::Escape);
    case SDLK_TAB:
      return shift ? Ext(scan::ShiftTab) : Char(host::ascii::Tab);
    default:
      break;
  }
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

std::vector<host::Key> KeysForText(std::string_view utf8, bool* refused) {
  std::vector<host::Key> keys;
  ForEachCharacter(utf8, [&](char32_t code) { TypeCharacter(code, keys, refused); });
  return keys;
}

std::vector<host::Key> KeysForPaste(std::string_view utf8, bool* refused) {
  // Pasted lines would each press Enter: text meant to be read could run commands.
  const std::string_view firstLine = utf8.substr(0, utf8.find_first_of("\r\n"));
  std::vector<host::Key> keys;
  ForEachCharacter(firstLine, [&](char32_t code) {
    if (code == U'\t') keys.push_back(Key::Char(host::ascii::Tab));
    TypeCharacter(code, keys, refused);
  });
  return keys;
}

}  // namespace win
