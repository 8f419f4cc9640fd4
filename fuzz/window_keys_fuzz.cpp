// The window's keys and title: any key code with any modifiers, any text input or paste,
// any directory name. A key press gives a control key or none (printable characters come as
// text input); text and pastes give plain keys; the title is UTF-8 without control
// characters, whatever the name's bytes. A paste never presses Enter: the user does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/window/keys.h"
#include "frontends/window/window.h"
#include "fuzz/check.h"
#include "host/utf8.h"

using fuzz::Check;

namespace {

std::size_t Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    if (!host::utf8::Next(utf8, i)) ++i;
    ++count;
  }
  return count;
}

void CheckKeyPress(SDL_Keycode key, Uint16 modifiers) {
  const win::KeyAction action = win::ActionForKey(key, modifiers);
  Check(action == win::ActionForKey(key, modifiers), "a key means the same each time");
  if (action.kind != win::KeyAction::Kind::Key) return;
  Check(action.key.code != 0 || action.key.extended != 0, "a key is never the empty code");
  if (!action.key.isExtended()) {
    Check(action.key.code < 0x20 || action.key.code == 0x7F,
          "a printable character comes as text input, not as a key press");
  }
}

void CheckText(std::string_view utf8) {
  const std::vector<host::Key> text = win::KeysForText(utf8);
  Check(text.size() <= Characters(utf8), "no more keys than characters typed");
  for (const host::Key& k : text) Check(!k.isExtended() && k.code != 0, "text gives characters");

  const std::vector<host::Key> paste = win::KeysForPaste(utf8);
  Check(paste.size() <= Characters(utf8), "no more keys than characters pasted");
  for (const host::Key& k : paste) {
    Check(!k.isExtended() && k.code != 0, "a paste gives characters");
    Check(k.code >= 0x20 || k.code == host::ascii::Tab, "a paste types no control key but Tab");
  }
}

void CheckTitle(std::string_view directory) {
  const std::string title = win::WindowTitle(directory);
  for (std::size_t i = 0; i < title.size();) {
    const std::optional<char32_t> code = host::utf8::Next(title, i);
    Check(code.has_value(), "the title is UTF-8");
    Check(!code || (*code >= 0x20 && *code != 0x7F), "the title holds no control character");
    if (!code) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const auto key = static_cast<SDL_Keycode>(static_cast<uint32_t>(data[0]) | data[1] << 8 |
                                            data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
  const auto modifiers = static_cast<Uint16>(data[4] | data[5] << 8);
  CheckKeyPress(key, modifiers);
  // The same key as a plain character, and as one of SDL's scan-code keys.
  CheckKeyPress(static_cast<SDL_Keycode>(data[0]), modifiers);
  CheckKeyPress(static_cast<SDL_Keycode>(data[0] | SDLK_SCANCODE_MASK), modifiers);
  const std::string_view text(reinterpret_cast<const char*>(data + 6), size - 6);
  CheckText(text);
  CheckTitle(text);
  return 0;
}
