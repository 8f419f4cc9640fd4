// Keys pressed in the window as PC key codes, typed and pasted text as code page 437, and
// the window's title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/window/keys.h"
#include "frontends/window/window.h"

namespace {

using host::Key;
using win::KeyAction;
using Kind = KeyAction::Kind;

KeyAction K(Key key) {
  return KeyAction{Kind::Key, key};
}

TEST(WindowKeys, KeyPressesGivePcCodes) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    KeyAction action;
  };
  const std::vector<Case> cases = {
      {SDLK_RETURN, KMOD_NONE, K(Key::Char(13))},
      {SDLK_KP_ENTER, KMOD_NUM, K(Key::Char(13))},
      {SDLK_BACKSPACE, KMOD_NONE, K(Key::Char(8))},
      {SDLK_ESCAPE, KMOD_NONE, K(Key::Char(27))},
      {SDLK_TAB, KMOD_NONE, K(Key::Char(9))},
      {SDLK_TAB, KMOD_LSHIFT, K(Key::Extended(15))},
      {SDLK_F1, KMOD_NONE, K(Key::Extended(59))},
      {SDLK_F10, KMOD_NONE, K(Key::Extended(68))},
      {SDLK_F1, KMOD_LSHIFT, K(Key::Extended(84))},
      {SDLK_F1, KMOD_LCTRL, K(Key::Extended(94))},
      {SDLK_F1, KMOD_LALT, K(Key::Extended(104))},
      {SDLK_F12, KMOD_NONE, K(Key::Extended(134))},
      {SDLK_UP, KMOD_NONE, K(Key::Extended(72))},
      {SDLK_DOWN, KMOD_NONE, K(Key::Extended(80))},
      {SDLK_LEFT, KMOD_NONE, K(Key::Extended(75))},
      {SDLK_RIGHT, KMOD_NONE, K(Key::Extended(77))},
      {SDLK_LEFT, KMOD_RCTRL, K(Key::Extended(115))},
      {SDLK_HOME, KMOD_NONE, K(Key::Extended(71))},
      {SDLK_END, KMOD_NONE, K(Key::Extended(79))},
      {SDLK_PAGEUP, KMOD_NONE, K(Key::Extended(73))},
      {SDLK_PAGEDOWN, KMOD_NONE, K(Key::Extended(81))},
      {SDLK_INSERT, KMOD_NONE, K(Key::Extended(82))},
      {SDLK_DELETE, KMOD_NONE, K(Key::Extended(83))},
      // The keypad moves without Num Lock; with it, its digits come as text.
      {SDLK_KP_8, KMOD_NONE, K(Key::Extended(72))},
      {SDLK_KP_PERIOD, KMOD_NONE, K(Key::Extended(83))},
      {SDLK_KP_8, KMOD_NUM, KeyAction{}},
      // Alt+letter and Alt+digit: the key's scan code.
      {SDLK_q, KMOD_LALT, K(Key::Extended(16))},
      {SDLK_p, KMOD_LALT, K(Key::Extended(25))},
      {SDLK_a, KMOD_RALT, K(Key::Extended(30))},
      {SDLK_l, KMOD_LALT, K(Key::Extended(38))},
      {SDLK_x, KMOD_LALT, K(Key::Extended(45))},
      {SDLK_m, KMOD_LALT | KMOD_LSHIFT, K(Key::Extended(50))},
      {SDLK_1, KMOD_LALT, K(Key::Extended(120))},
      {SDLK_0, KMOD_LALT, K(Key::Extended(129))},
      {SDLK_EQUALS, KMOD_LALT, K(Key::Extended(131))},
      {SDLK_LEFTBRACKET, KMOD_LALT, K(Key::Extended(26))},
      {SDLK_BACKQUOTE, KMOD_LALT, K(Key::Extended(41))},
      {SDLK_BACKSLASH, KMOD_LALT, K(Key::Extended(43))},
      {SDLK_SLASH, KMOD_LALT, K(Key::Extended(53))},
      {SDLK_BACKSPACE, KMOD_LALT, K(Key::Extended(14))},
      {SDLK_ESCAPE, KMOD_LALT, K(Key::Extended(1))},
      {SDLK_SPACE, KMOD_LALT, KeyAction{}},
      // AltGr types the layout's character, which comes as text.
      {SDLK_q, KMOD_RALT | KMOD_MODE, KeyAction{}},
      // Ctrl+letter: the control codes; Ctrl+C and Ctrl+Break: the break request.
      {SDLK_a, KMOD_LCTRL, K(Key::Char(1))},
      {SDLK_z, KMOD_RCTRL, K(Key::Char(26))},
      {SDLK_c, KMOD_LCTRL, KeyAction{Kind::Break, {}}},
      {SDLK_PAUSE, KMOD_LCTRL, KeyAction{Kind::Break, {}}},
      {SDLK_PAUSE, KMOD_NONE, KeyAction{}},
      // The window's own keys.
      {SDLK_RETURN, KMOD_LALT, KeyAction{Kind::ToggleFullscreen, {}}},
      {SDLK_INSERT, KMOD_LSHIFT, KeyAction{Kind::Paste, {}}},
      {SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, KeyAction{Kind::Copy, {}}},
      {SDLK_INSERT, KMOD_RCTRL, KeyAction{Kind::Copy, {}}},
      // Printable keys come as text input, in the user's layout.
      {SDLK_a, KMOD_NONE, KeyAction{}},
      {SDLK_a, KMOD_LSHIFT, KeyAction{}},
      {SDLK_SPACE, KMOD_NONE, KeyAction{}},
      {SDLK_LSHIFT, KMOD_LSHIFT, KeyAction{}},
  };
  for (const Case& c : cases) {
    const KeyAction got = win::ActionForKey(c.key, c.mod);
    EXPECT_EQ(got, c.action) << SDL_GetKeyName(c.key) << " mod " << c.mod << ": kind "
                             << static_cast<int>(got.kind) << " key " << int(got.key.code) << "/"
                             << int(got.key.extended);
  }
}

std::vector<Key> Chars(std::string_view bytes) {
  std::vector<Key> keys;
  for (char c : bytes) keys.push_back(Key::Char(static_cast<uint8_t>(c)));
  return keys;
}

// A character the PC has no key for is refused (the window beeps), never dropped unheard.
TEST(WindowKeys, TextBecomesCodePage437) {
  struct Case {
    const char* utf8;
    std::vector<Key> keys;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"abc", Chars("abc"), false},
      {"\xC3\xA9", Chars("\x82"), false},  // e acute
      {"\xC3\xBC*.txt", Chars("\x81*.txt"), false},
      {"\xE2\x96\x91", Chars("\xB0"), false},  // light shade
      {"a\xE2\x82\xAC"
       "b",
       Chars("ab"), true},  // the euro sign is not in the code page
      {"\xE4\xB8\xAD", {}, true},
      // Symbols the code page shows at a control code: no key types them.
      {"\xE2\x98\xBA", {}, true},
      {"\xE2\x8C\x82", {}, true},
      {"\x01"
       "x\x7F",
       Chars("x"), false},  // control characters are no text
      {"\xC3", {}, true},   // a broken sequence
      {"\x80"
       "a",
       Chars("a"), true},
  };
  for (const Case& c : cases) {
    bool refused = false;
    EXPECT_EQ(win::KeysForText(c.utf8, &refused), c.keys) << c.utf8;
    EXPECT_EQ(refused, c.refused) << c.utf8;
  }
}

// A paste never presses Enter: it is typed up to its first line end, and the user presses
// Enter; what follows the line end is not typed.
TEST(WindowKeys, PasteStopsAtTheFirstLineEnd) {
  struct Case {
    const char* utf8;
    std::vector<Key> keys;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"7\ndir\n*.TXT\n", Chars("7"), false},
      {"DIR\n", Chars("DIR"), false},
      {"A\r\nB\r\n", Chars("A"), false},
      {"A\rB", Chars("A"), false},
      {"\nB", {}, false},
      {"x\ty", Chars("x\ty"), false},
      {"\x1b[201~", Chars("[201~"), false},  // no Escape smuggled in by the clipboard
      {"caf\xC3\xA9", Chars("caf\x82"), false},
      {"a\xE2\x82\xAC\n\xE2\x82\xAC", Chars("a"), true},
      {"a\n\xE2\x82\xAC", Chars("a"), false},  // not typed, so not refused either
  };
  for (const Case& c : cases) {
    bool refused = false;
    EXPECT_EQ(win::KeysForPaste(c.utf8, &refused), c.keys) << c.utf8;
    EXPECT_EQ(refused, c.refused) << c.utf8;
  }
}

TEST(WindowTitle, NamesTheProgramAndShowsAnyDirectorySafely) {
  struct Case {
    std::string directory;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"/home/user", "dirmgr - /home/user"},
      {"/tmp/with blank", "dirmgr - /tmp/with blank"},
      {"/tmp/caf\xC3\xA9", "dirmgr - /tmp/caf\xC3\xA9"},
      {"/tmp/line\nbreak\x1b[2J", "dirmgr - /tmp/line?break?[2J"},
      {"/tmp/latin1-\xE9-name", "dirmgr - /tmp/latin1-\xEF\xBF\xBD-name"},
      {"", "dirmgr - "},
      // C1 controls (CSI, NEL, PAD) and the bidirectional controls: right-to-left override
      // and embedding, pop, the isolates, the marks.
      {"/tmp/c1-\xC2\x9B"
       "2J-\xC2\x85-\xC2\x80",
       "dirmgr - /tmp/c1-?2J-?-?"},
      {"/tmp/\xE2\x80\xAE"
       "txt.exe",
       "dirmgr - /tmp/?txt.exe"},
      {"/a\xE2\x80\xAA"
       "b\xE2\x80\xAB"
       "c\xE2\x80\xAC"
       "d\xE2\x80\xAD"
       "e",
       "dirmgr - /a?b?c?d?e"},
      {"/a\xE2\x81\xA6"
       "b\xE2\x81\xA7"
       "c\xE2\x81\xA8"
       "d\xE2\x81\xA9"
       "e",
       "dirmgr - /a?b?c?d?e"},
      {"/a\xE2\x80\x8E"
       "b\xE2\x80\x8F"
       "c\xD8\x9C"
       "d",
       "dirmgr - /a?b?c?d"},
      // Characters just outside those ranges stay.
      {"/\xC2\xA0\xE2\x80\x90\xE2\x81\xA5", "dirmgr - /\xC2\xA0\xE2\x80\x90\xE2\x81\xA5"},
  };
  for (const Case& c : cases) EXPECT_EQ(win::WindowTitle(c.directory), c.title);
}

}  // namespace
