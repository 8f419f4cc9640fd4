#include "runtime/command_screen.h"

#include <algorithm>
#include <memory>
#include <string>

#include "host/launch.h"
#include "host/vtstate.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

// The interpreter's terminal, drawn into the video model from the program's cursor by the
// console's character rules. The console state is the terminal's cursor and colours while
// the command runs; everything the program had is put back when this ends.
class CommandScreen final : public host::TerminalOutput, private host::VtScreen {
 public:
  explicit CommandScreen(Runtime& rt)
      : rt_(rt),
        video_(rt.video()),
        textMode_(rt.video().mode() == 0),
        console_(rt.console),
        state_(rt.console.state()),
        saver_(rt.console),
        terminal_(*this, BaseRendition(), Scrolling()) {
    console_.ShowCursor();
  }

  // The saver puts the program's state back after the last of the output is drawn.
  ~CommandScreen() override { terminal_.finish(); }

  CommandScreen(const CommandScreen&) = delete;
  CommandScreen& operator=(const CommandScreen&) = delete;

  void received(std::string_view bytes, std::string& reply) override {
    terminal_.feed(bytes, reply);
    console_.SyncCursor();
  }

 private:
  // The program's colours are what a reset rendition goes back to.
  host::VtRendition BaseRendition() const {
    const ConsoleState& saved = saver_.saved();
    host::VtRendition base;
    base.fg = textMode_ ? (saved.attribute & 15) : saved.foreground;
    base.bg = textMode_ ? ((saved.attribute >> 4) & 7) : 0;
    base.blink = textMode_ && (saved.attribute & 0x80) != 0;
    return base;
  }

  // Row 24 is where every line feed scrolls: the 24 rows of the window in mode 0, all 25
  // rows in the graphics modes.
  host::VtScrolling Scrolling() const {
    return {host::kTextRows - 2, textMode_ ? host::kTextRows - 1 : host::kTextRows};
  }

  void put(std::string_view chars) override {
    while (!chars.empty()) {
      const std::size_t room = static_cast<std::size_t>(host::kTextCols - state_.col);
      const std::size_t count = std::min(room, chars.size());
      const int row = state_.row;
      int col = state_.col;
      if (textMode_) {
        video_.setCells(row, col, chars.substr(0, count), state_.attribute);
        col += static_cast<int>(count);
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          console_.DrawCell(row, col++, static_cast<uint8_t>(chars[i]));
        }
      }
      chars.remove_prefix(count);
      if (col == host::kTextCols) {
        console_.NewLine();
      } else {
        console_.PlaceCursor(row, col);
      }
    }
  }

  void lineFeed() override { console_.LineFeed(); }

  void erase(int row, int fromCol, int toCol) override {
    if (textMode_) {
      static const std::string kBlanks(host::kTextCols, ' ');
      video_.setCells(row, fromCol, std::string_view(kBlanks).substr(0, toCol - fromCol + 1),
                      state_.attribute);
      return;
    }
    for (int col = fromCol; col <= toCol; ++col) console_.DrawCell(row, col, ' ');
  }

  void setRendition(const host::VtRendition& rendition) override {
    const int fg = rendition.fg | (rendition.bold ? 8 : 0);
    if (textMode_) {
      int f = fg;
      int b = rendition.bg & 7;
      if (rendition.reverse) {
        f = b;
        b = fg & 7;
      }
      console_.SetAttribute(static_cast<uint8_t>((rendition.blink ? 0x80 : 0) | (b << 4) | f));
      return;
    }
    // Graphics modes draw text in one colour on colour 0; a colour the mode cannot show
    // becomes its highest, so text never turns invisible.
    const int highest = rt_.graphics.state().highestColour;
    int colour = fg & highest;
    if (colour == 0 && fg != 0) colour = highest;
    console_.SetForeground(static_cast<uint8_t>(colour));
  }

  host::VtCursor cursor() const override { return {state_.row, state_.col}; }
  void moveCursor(host::VtCursor to) override { console_.PlaceCursor(to.row, to.col); }

  Runtime& rt_;
  host::Video& video_;
  const bool textMode_;  // the mode cannot change while a command runs
  Console& console_;
  const ConsoleState& state_;
  const Console::StateSaver saver_;
  host::VtState terminal_;
};

}  // namespace

std::unique_ptr<host::TerminalOutput> OpenCommandScreen(Runtime& rt) {
  return std::make_unique<CommandScreen>(rt);
}

}  // namespace rt
