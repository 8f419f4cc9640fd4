#include "tests/support/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {
namespace {

std::string Describe(const host::CsiSequence& seq) {
  std::string out = "CSI ";
  if (seq.marker != 0) out += seq.marker;
  for (std::size_t i = 0; i < seq.count; ++i) {
    if (i > 0) out += ';';
    out += std::to_string(seq.params[i]);
  }
  for (const char c : seq.intermediates) {
    if (c != 0) out += c;
  }
  return out + seq.final;
}

// ANSI colour n (red-first, +8 for the bright ones) in the PC's colours. Written out rather
// than taken from host/ansicolour.h, which the renderer uses: a wrong mapping there shows.
host::Rgb AnsiColour(int n) {
  static constexpr uint8_t kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return host::TextColour(static_cast<uint8_t>(kPc[n & 7] + (n & 8)));
}

}  // namespace

TerminalScreen::TerminalScreen(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(rows * cols), bottom_(rows - 1) {}

void TerminalScreen::feed(std::string_view bytes) {
  // The parser swallows control strings whole; of those the renderer sends only pictures
  // (DCS for sixel, APC for kitty), so a title, a privacy message or a start-of-string is a
  // fault here.
  for (const std::string_view introducer : {"\x1b]", "\x1b^", "\x1bX"}) {
    EXPECT_EQ(bytes.find(introducer), std::string_view::npos)
        << "a control string the renderer never sends: " << testing::PrintToString(introducer);
  }
  parser_.feed(bytes);
  EXPECT_TRUE(parser_.idle()) << "the output ends inside a sequence";
  EXPECT_TRUE(utf8_.idle()) << "the output ends inside a character";
}

std::string TerminalScreen::rowText(int row) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) host::utf8::Append(out, at(row, c).ch);
  return out;
}

void TerminalScreen::text(std::string_view bytes) {
  for (const char byte : bytes) {
    switch (utf8_.feed(static_cast<uint8_t>(byte))) {
      case host::utf8::Decoder::Step::More:
        break;
      case host::utf8::Decoder::Step::Char:
        put(utf8_.code());
        break;
      case host::utf8::Decoder::Step::Invalid:
      case host::utf8::Decoder::Step::Cut:
        ADD_FAILURE() << "bytes that are not UTF-8 at row " << row_ << " col " << col_;
        break;
    }
  }
}

void TerminalScreen::put(char32_t ch) {
  Cell& cell = at(row_, col_);
  cell = pen_;
  cell.ch = ch;
  if (col_ < cols_ - 1) ++col_;
}

void TerminalScreen::control(uint8_t byte) {
  switch (byte) {
    case '\r':
      col_ = 0;
      break;
    case '\n':
      lineFeed();
      break;
    case 0:
      break;  // NUL, a fill byte: a terminal drops it
    default:
      ADD_FAILURE() << "unexpected control byte " << int{byte};
  }
}

void TerminalScreen::escape(char intermediate, char final) {
  std::string sequence = "ESC ";
  if (intermediate != 0) sequence += intermediate;
  ADD_FAILURE() << "unexpected escape sequence " << sequence + final;
}

void TerminalScreen::csi(const host::CsiSequence& seq) {
  const bool plain = seq.marker == 0 && seq.intermediates[0] == 0;
  switch (plain ? seq.final : 0) {
    case 'H':  // CUP
      row_ = std::min(seq.param(0, 1), rows_) - 1;
      col_ = std::min(seq.param(1, 1), cols_) - 1;
      return;
    case 'J':  // ED: the renderer erases only the whole screen, in the current colours
      EXPECT_EQ(seq.param(0, 0), 2) << Describe(seq);
      std::fill(cells_.begin(), cells_.end(), blank());
      return;
    case 'r':  // DECSTBM, which homes the cursor
      top_ = seq.param(0, 1) - 1;
      bottom_ = seq.param(1, rows_) - 1;
      row_ = col_ = 0;
      return;
    case 'S':  // SU
      scrollUp(seq.param(0, 1));
      return;
    case 'm':  // SGR
      selectRendition(seq);
      return;
    default:
      break;
  }
  if (seq.marker == '?' && seq.intermediates[0] == 0 && (seq.final == 'h' || seq.final == 'l')) {
    setMode(seq);
  } else if (seq.marker == 0 && seq.intermediates[0] == ' ' && seq.final == 'q') {
    // DECSCUSR: the cursor's shape is not part of the picture
  } else {
    ADD_FAILURE() << "unexpected sequence " << Describe(seq);
  }
}

void TerminalScreen::setMode(const host::CsiSequence& seq) {
  constexpr int kCursorVisible = 25;         // DECTCEM
  constexpr int kSynchronizedUpdate = 2026;  // changes when the picture shows, not what it is
  for (std::size_t i = 0; i < seq.count; ++i) {
    if (seq.params[i] == kCursorVisible) {
      cursorVisible_ = seq.final == 'h';
    } else if (seq.params[i] != kSynchronizedUpdate) {
      ADD_FAILURE() << "unexpected mode in " << Describe(seq);
    }
  }
}

void TerminalScreen::lineFeed() {
  if (row_ == bottom_) {
    scrollUp(1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void TerminalScreen::scrollUp(int rows) {
  for (int k = 0; k < rows; ++k) {
    for (int r = top_; r < bottom_; ++r) {
      std::copy_n(&at(r + 1, 0), cols_, &at(r, 0));
    }
    std::fill_n(&at(bottom_, 0), cols_, blank());
  }
}

void TerminalScreen::selectRendition(const host::CsiSequence& seq) {
  // The parser keeps as many parameters as its array holds: a full one may have lost some.
  EXPECT_LT(seq.count, host::CsiSequence::kMaxParams) << Describe(seq);
  if (seq.count == 0) {
    pen_ = Cell{};
    renditionValues_.push_back(0);
  }
  renditionValues_.insert(renditionValues_.end(), seq.params.begin(),
                          seq.params.begin() + static_cast<std::ptrdiff_t>(seq.count));
  for (std::size_t k = 0; k < seq.count; ++k) {
    const int v = seq.params[k];
    if (v == 0) {
      pen_ = Cell{};
    } else if (v == 5) {
      pen_.blink = true;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = AnsiColour(v - 30);
    } else if (v >= 90 && v <= 97) {
      pen_.fg = AnsiColour(v - 90 + 8);
    } else if (v >= 40 && v <= 47) {
      pen_.bg = AnsiColour(v - 40);
    } else if (v >= 100 && v <= 107) {
      pen_.bg = AnsiColour(v - 100 + 8);
    } else if ((v == 38 || v == 48) && k + 4 < seq.count && seq.params[k + 1] == 2) {
      const host::Rgb colour{static_cast<uint8_t>(seq.params[k + 2]),
                             static_cast<uint8_t>(seq.params[k + 3]),
                             static_cast<uint8_t>(seq.params[k + 4])};
      (v == 38 ? pen_.fg : pen_.bg) = colour;
      k += 4;
    } else {
      ADD_FAILURE() << "unexpected SGR " << v << " in " << Describe(seq);
    }
  }
}

std::string PrintedText::withoutBlanks() const {
  std::string out = text_;
  std::erase(out, ' ');
  return out;
}

}  // namespace testsupport
