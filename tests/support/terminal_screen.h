#pragma once
// What a terminal shows after the bytes a front-end wrote to it.
#include <string>
#include <string_view>
#include <vector>

#include "host/utf8.h"
#include "host/video.h"
#include "host/vtparser.h"

namespace testsupport {

// A terminal screen that understands what the terminal renderer may send: CUP, ED 2,
// DECSTBM and SU, SGR in the 16 colours (shown as the PC shows them) and truecolor, DECTCEM
// and DEC mode 2026, DECSCUSR; no autowrap, so the cursor stays in the last column. Sixel
// and kitty pictures (DCS and APC strings) leave the cells as they are. Whatever else
// arrives is a test failure, and so is output that stops inside a sequence or a character.
class TerminalScreen final : private host::VtHandler {
 public:
  struct Cell {
    char32_t ch = ' ';
    host::Rgb fg{170, 170, 170};
    host::Rgb bg{0, 0, 0};
    bool blink = false;
    bool reverse = false;
  };

  TerminalScreen(int rows, int cols);
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void feed(std::string_view bytes);

  Cell& at(int row, int col) { return cells_[row * cols_ + col]; }
  const Cell& at(int row, int col) const { return cells_[row * cols_ + col]; }
  std::string rowText(int row) const;  // UTF-8
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Every SGR parameter received, in order ("CSI m" counts as 0).
  const std::vector<int>& renditionValues() const { return renditionValues_; }

 private:
  void text(std::string_view bytes) override;
  void control(uint8_t byte) override;
  void csi(const host::CsiSequence& seq) override;
  void escape(char intermediate, char final) override;

  void put(char32_t ch);
  void lineFeed();
  void scrollUp(int rows);
  void setMode(const host::CsiSequence& seq);
  void selectRendition(const host::CsiSequence& seq);
  Cell blank() const { return Cell{' ', pen_.fg, pen_.bg}; }

  int rows_, cols_;
  std::vector<Cell> cells_;
  Cell pen_;
  int row_ = 0, col_ = 0;
  int top_ = 0, bottom_;  // the scroll region
  bool cursorVisible_ = true;
  std::vector<int> renditionValues_;
  host::VtParser parser_{*this};
  host::utf8::Decoder utf8_;
};

// The characters a terminal prints from its output, without the control sequences, strings
// and control bytes around them. A renderer draws only the cells that changed, so a line that
// arrives over two frames is printed in two pieces with a cursor move between them: its text
// is whole here, though not in the raw bytes.
class PrintedText final : private host::VtHandler {
 public:
  void feed(std::string_view bytes) { parser_.feed(bytes); }
  const std::string& text() const { return text_; }
  // Blank cells the screen already showed are jumped over, not printed: compare without them.
  std::string withoutBlanks() const;

 private:
  void text(std::string_view bytes) override { text_ += bytes; }
  void control(uint8_t) override {}
  void csi(const host::CsiSequence&) override {}
  void escape(char, char) override {}

  std::string text_;
  host::VtParser parser_{*this};
};

}  // namespace testsupport
