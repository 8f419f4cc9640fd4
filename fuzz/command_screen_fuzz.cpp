// The screen a command's terminal output is drawn on: any output, in any mode and from any
// cursor, ends with the same screen, cursor and answers whether it came at once, one byte at
// a time, in pieces, or cut in two anywhere; afterwards the program's cursor and colours are
// as they were.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless/headless.h"
#include "fuzz/check.h"
#include "host/launch.h"
#include "runtime/command_screen.h"
#include "runtime/runtime.h"

using fuzz::Check;

namespace {

struct Outcome {
  std::vector<host::Cell> cells;
  std::vector<host::GlyphRecord> glyphs;
  std::vector<uint8_t> pixels;
  host::CursorState cursor;
  std::string replies;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// `piece`: 0 for the whole output at once, kCutInTwo for two pieces cut at `cut`.
constexpr std::size_t kCutInTwo = ~std::size_t{0};
// A machine is made for each cut: every cut of a longer output would take too long.
constexpr std::size_t kLongestCutEverywhere = 48;

Outcome Show(int mode, int row, int col, std::string_view output, std::size_t piece,
             std::size_t cut = 0) {
  host::HeadlessMachine pc;
  rt::Runtime rt(pc.machine());
  rt.graphics.SetDisplayMode(mode);
  // A mark on every row, so that a row scrolled where it should not be shows.
  for (int r = 1; r <= host::kTextRows; ++r) {
    rt.console.SetCursor(r, 1);
    rt.console.PrintText(std::string(3, static_cast<char>('A' + r)));
  }
  rt.console.SetCursor(row + 1, col + 1);
  const rt::ConsoleState before = rt.console.state();
  const host::CursorState cursorBefore = pc.video.cursor();

  Outcome out;
  {
    std::unique_ptr<host::TerminalOutput> screen = rt::OpenCommandScreen(rt);
    if (piece == 0) {
      screen->received(output, out.replies);
    } else if (piece == kCutInTwo) {
      screen->received(output.substr(0, cut), out.replies);
      screen->received(output.substr(cut), out.replies);
    } else {
      for (std::size_t at = 0; at < output.size(); at += piece) {
        screen->received(output.substr(at, piece), out.replies);
      }
    }
    // Where the cursor ended, as the command would ask for it.
    screen->received("\x1b[6n", out.replies);
    out.cursor = pc.video.cursor();
  }
  const rt::ConsoleState& after = rt.console.state();
  Check(after.row == before.row && after.col == before.col && after.attribute == before.attribute &&
            after.foreground == before.foreground && after.cursorVisible == before.cursorVisible,
        "the program's console state comes back");
  Check(pc.video.cursor() == cursorBefore, "the program's cursor comes back");
  Check(pc.video.mode() == mode, "the mode stays");

  const host::Frame frame = pc.video.frame(false);
  out.cells.assign(frame.cells.begin(), frame.cells.end());
  out.glyphs.assign(frame.glyphs.begin(), frame.glyphs.end());
  out.pixels = frame.pixels;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  constexpr int kModes[] = {0, 2, 9};
  const int mode = kModes[data[0] % 3];
  const std::size_t piece = data[0] / 3 % 32 + 2;
  const int row = data[1] % host::kTextRows;
  const int col = data[2] % host::kTextCols;
  const std::string_view output(reinterpret_cast<const char*>(data + 3), size - 3);

  const Outcome whole = Show(mode, row, col, output, 0);
  Check(Show(mode, row, col, output, 1) == whole,
        "one byte at a time ends as the whole output does");
  Check(Show(mode, row, col, output, piece) == whole, "pieces end as the whole output does");
  if (output.size() <= kLongestCutEverywhere) {
    for (std::size_t cut = 1; cut < output.size(); ++cut) {
      Check(Show(mode, row, col, output, kCutInTwo, cut) == whole,
            "a cut anywhere ends as the whole output does");
    }
  }
  return 0;
}
