#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/cp437.h"
#include "host/vtparser.h"

namespace host {

// The colours and attributes text is drawn in, as a terminal program chose them.
struct VtRendition {
  int fg = 7;  // PC colour number, 0-15
  int bg = 0;  // 0-7
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const VtRendition&, const VtRendition&) = default;
};

struct VtCursor {
  int row = 0;  // 0-based, within the 25 x 80 text screen
  int col = 0;
  friend bool operator==(const VtCursor&, const VtCursor&) = default;
};

// The text screen a terminal program draws on. The screen keeps the cursor and applies its
// own character rules; the terminal state below only says what the bytes asked for.
class VtScreen {
 public:
  virtual ~VtScreen() = default;
  // Code page 437 characters at the cursor in the current rendition: the cursor advances,
  // and a new line starts at once after the last column.
  virtual void put(std::string_view chars) = 0;
  // The next row in the same column, scrolling as a new line does at the bottom.
  virtual void lineFeed() = 0;
  // Blanks from `fromCol` to `toCol` of `row` in the current rendition; the cursor stays.
  virtual void erase(int row, int fromCol, int toCol) = 0;
  virtual void setRendition(const VtRendition& rendition) = 0;
  virtual VtCursor cursor() const = 0;
  virtual void moveCursor(VtCursor to) = 0;
};

// Where the screen scrolls: on `bottomRow` every line feed and every wrap scrolls `rows`
// rows up. Output that runs through more lines than that is partly never seen.
struct VtScrolling {
  int bottomRow = 0;
  int rows = 0;
};

// A terminal's state over a VtScreen: cursor movement, erasing, renditions, saved cursors
// and the answers to the queries a program may send (cursor position, status, device
// attributes). Bytes may be split anywhere between calls to feed. Scrolling regions,
// modes, character sets and the other screen's sequences are read and ignored.
class VtState final : private VtHandler {
 public:
  // `base` is what a reset rendition (SGR 0, 39, 49) goes back to.
  VtState(VtScreen& screen, VtRendition base, VtScrolling scrolling);

  VtState(const VtState&) = delete;
  VtState& operator=(const VtState&) = delete;

  // Draws what `bytes` ask for; answers to queries are appended to `reply`.
  void feed(std::string_view bytes, std::string& reply);
  // The end of the output: an unfinished UTF-8 sequence stands for its own bytes.
  void finish();

 private:
  void text(std::string_view bytes) override;
  void control(uint8_t byte) override;
  void csi(const CsiSequence& seq) override;
  void escape(char intermediate, char final) override;

  std::string_view skipScrolledOff(std::string_view bytes);
  void endSequence();
  void eraseDisplay(int mode);
  void eraseLine(int mode);
  void selectRendition(const CsiSequence& seq);
  void saveCursor();
  void restoreCursor();
  void reply(std::string_view answer);

  VtScreen& screen_;
  const VtRendition base_;
  const VtScrolling scrolling_;
  VtParser parser_;
  Cp437Decoder decoder_;
  std::string decoded_;
  std::string* reply_ = nullptr;
  VtRendition rendition_;
  VtRendition savedRendition_;
  VtCursor savedCursor_;
};

}  // namespace host
