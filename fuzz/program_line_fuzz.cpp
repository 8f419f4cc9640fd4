// The program's line editor (the prompt of a question) on any keys, in every display mode and
// from any place on the screen: each line read is no longer than a line may be and holds no
// Enter; however reading ends, the typing cursor is gone and the cursor is on the screen.
//
// Input: a byte for the mode and the prompt's form, the cursor's row and column, then keys,
// one byte each (0 and the next byte: an extended key).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "fuzz/check.h"
#include "runtime/runtime.h"

using fuzz::Check;

namespace {

constexpr std::size_t kLongestLine = 255;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  constexpr int kModes[] = {0, 2, 9, 0};
  const int mode = kModes[data[0] & 3];
  const bool questionMark = (data[0] & 4) != 0;
  const bool stayOnLine = (data[0] & 8) != 0;

  host::HeadlessMachine pc;
  rt::Runtime rt(pc.machine());
  for (std::size_t i = 3; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      pc.type(host::Key::Extended(data[++i]));
    } else {
      pc.type(host::Key::Char(data[i]));
    }
  }
  // No key comes after these: the next wait for one ends the run.
  rt.graphics.SetDisplayMode(mode);
  rt.console.SetCursor(data[1] % host::kTextRows + 1, data[2] % host::kTextCols + 1);
  int lines = 0;
  try {
    for (;; ++lines) {
      rt.console.PromptLine(lines % 2 ? "NAME" : "", questionMark, stayOnLine);
      const std::string& line = rt.console.inputLine().text;
      Check(line.size() <= kLongestLine, "a line is no longer than a line may be");
      Check(line.find('\r') == std::string::npos, "Enter ends a line, never is part of it");
      Check(static_cast<std::size_t>(lines) < size, "each line takes a key");
    }
  } catch (const rt::PlaceJump&) {
    // The keyboard closed (or a break): reading ends there.
  }
  const rt::ConsoleState& state = rt.console.state();
  Check(state.row >= 0 && state.row < host::kTextRows && state.col >= 0 &&
            state.col < host::kTextCols,
        "the cursor is on the screen");
  if (mode != 0) {
    const host::Frame frame = pc.video.frame(false);
    for (const host::GlyphRecord& g : frame.glyphs) {
      Check(!g.complemented, "no typing cursor is left on the screen");
    }
  }
  return 0;
}
