// The terminal front-end from its start: the window's size and the answers to the start-up
// queries make its capabilities, then frames in any mode are drawn with them (sixel, kitty
// or cells in blocks). The answers mean the same wherever the terminal's bytes are cut; a
// picture is never larger than a screen.
//
// Input: rows, columns, width and height in pixels (two bytes each), a byte for the
// environment and the mode, the length of the answers, the answers, then drawing steps of
// four bytes each.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/answers.h"
#include "frontends/terminal/keys.h"
#include "frontends/terminal/render.h"
#include "fuzz/check.h"
#include "host/video.h"

using fuzz::Check;

namespace {

// What the answers say when the terminal's bytes come in two pieces cut at `cut`.
term::TermCaps Answered(const term::TermCaps& before, std::string_view answers, std::size_t cut) {
  term::KeyDecoder decoder;
  term::StartupAnswers taken(before);
  std::vector<term::InputEvent> events;
  decoder.feed(answers.substr(0, cut), events);
  decoder.feed(answers.substr(cut), events);
  for (const term::InputEvent& e : events) taken.take(e);
  return taken.caps();
}

bool SameCaps(const term::TermCaps& a, const term::TermCaps& b) {
  return a.colour == b.colour && a.pixels == b.pixels && a.sextants == b.sextants &&
         a.syncOutput == b.syncOutput && a.cellWidthPx == b.cellWidthPx &&
         a.cellHeightPx == b.cellHeightPx;
}

// Every sixel picture in `out` is no larger than the largest one drawn.
void CheckPictures(std::string_view out) {
  constexpr std::string_view kStart = "\x1bP0;1;0q\"1;1;";
  for (std::size_t at = out.find(kStart); at != std::string_view::npos;
       at = out.find(kStart, at + 1)) {
    const char* p = out.data() + at + kStart.size();
    const char* end = out.data() + out.size();
    long width = 0, height = 0;
    p = std::from_chars(p, end, width).ptr;
    if (p < end && *p == ';') ++p;
    std::from_chars(p, end, height);
    Check(width > 0 && height > 0, "a picture has a size");
    Check(width <= term::kMaxScreenPx && height <= term::kMaxScreenPx,
          "a picture fits on a screen");
    Check(width * height <= term::kMaxPicturePx, "a picture is no larger than the largest drawn");
  }
}

void Render(term::Renderer& renderer, host::Video& video, std::string& out) {
  renderer.render(video.frame(true), out);
  CheckPictures(out);
  Check(out.size() < (64u << 20), "a frame is no larger than a screen's picture");
  out.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(data[at] | data[at + 1] << 8); };
  const term::WindowSize window = term::WindowSizeOf(u16(0), u16(2), u16(4), u16(6));
  Check(window.rows >= 0 && window.rows <= term::kMaxScreenPx && window.cols >= 0 &&
            window.cols <= term::kMaxScreenPx,
        "a window is no larger than a screen");
  Check((window.cellWidthPx == 0) == (window.cellHeightPx == 0), "a cell has both sizes or none");
  const uint8_t setup = data[8];
  term::TermCaps caps;
  constexpr term::TermCaps::Colour kColours[] = {
      term::TermCaps::Colour::None, term::TermCaps::Colour::Ansi16,
      term::TermCaps::Colour::TrueColour, term::TermCaps::Colour::TrueColour};
  caps.colour = kColours[setup & 3];
  caps.sextants = (setup & 4) != 0;
  caps.passthrough = (setup & 0x20) != 0;
  caps.cellWidthPx = window.cellWidthPx;
  caps.cellHeightPx = window.cellHeightPx;
  constexpr int kModes[] = {0, 2, 9, 9};
  const int mode = kModes[(setup >> 3) & 3];

  const std::size_t answerSize = std::min<std::size_t>(data[9], size - 10);
  const std::string_view answers(reinterpret_cast<const char*>(data + 10), answerSize);
  const term::TermCaps answered = Answered(caps, answers, answers.size());
  for (std::size_t cut = 0; cut < answers.size(); ++cut) {
    Check(SameCaps(Answered(caps, answers, cut), answered),
          "the answers mean the same wherever they are cut");
  }
  if (answered.cellWidthPx != 0 || answered.cellHeightPx != 0) {
    Check(term::PlausibleCell(answered.cellWidthPx, answered.cellHeightPx),
          "a cell size taken is one a screen can have");
  }

  host::Video video;
  video.setMode(mode);
  term::Renderer renderer(answered);
  renderer.resize(window.rows > 0 ? window.rows : host::kTextRows,
                  window.cols > 0 ? window.cols : host::kTextCols);
  std::string out;
  Render(renderer, video, out);
  for (std::size_t at = 10 + answerSize; at + 4 <= size; at += 4) {
    const uint8_t a = data[at + 1], b = data[at + 2], c = data[at + 3];
    const int row = a % host::kTextRows;
    const int col = b % host::kTextCols;
    switch (data[at] % 8) {
      case 0:
        video.setCells(row, col, std::string(c % 8 + 1, static_cast<char>(c)), b);
        break;
      case 1:
        video.fillSpan(a + (b & 0x80 ? 256 : 0), b * 3, b * 3 + c, c & 15);
        break;
      case 2:
        video.drawGlyph(row, col, c, a & 15, b & 15);
        break;
      case 3:
        video.setPaletteRegister(a & 15, c);
        break;
      case 4:
        video.setCursorPosition(row, col);
        video.setCursorVisible(c & 1);
        video.setCursorShape(c >> 4, 13);
        break;
      case 5:
        video.scrollText(0, row, host::Cell{c, b});
        break;
      case 6:
        video.complementCell(row, col, c);
        break;
      default:
        Render(renderer, video, out);
        break;
    }
  }
  Render(renderer, video, out);
  renderer.finish(video.frame(true), out);
  return 0;
}
