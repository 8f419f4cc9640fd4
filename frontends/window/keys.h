#pragma once
#include <SDL.h>

#include <string_view>
#include <vector>

#include "host/key.h"

namespace win {

// What a key pressed in the window means.
struct KeyAction {
  enum class Kind {
    None,              // nothing, or a character that arrives as text input instead
    Key,               // `key` goes to the keyboard buffer
    Break,             // Ctrl+Break (and Ctrl+C): never a key
    ToggleFullscreen,  // Alt+Enter
    Paste,             // Shift+Insert: type the clipboard's text
    Copy,              // Ctrl+Shift+C, Ctrl+Insert: the mouse's selection to the clipboard
  };
  Kind kind = Kind::None;
  host::Key key;
  friend constexpr bool operator==(KeyAction, KeyAction) = default;
};

// A key press by its layout's key code and the modifiers held. Printable characters typed
// without Ctrl or Alt give None: they come as text input, already in the user's layout.
// Alt+letter and Alt+digit give their PC extended codes, Ctrl+letter the codes 1 to 26.
KeyAction ActionForKey(SDL_Keycode key, Uint16 modifiers);

// Text input (UTF-8) as PC keys: each character that code page 437 has a key for. Any other
// character types nothing and sets `*refused` (the caller beeps); control characters are no
// text and are dropped.
std::vector<host::Key> KeysForText(std::string_view utf8, bool* refused = nullptr);

// Pasted text as PC keys: as text input, and a tab a Tab, up to the first line end (CR or
// LF): a paste never presses Enter, the user does.
std::vector<host::Key> KeysForPaste(std::string_view utf8, bool* refused = nullptr);

}  // namespace win
