#include "runtime/commands.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "host/launch.h"
#include "host/vtparser.h"
#include "runtime/doserrors.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

constexpr std::size_t kMaxArgument = 255;

// A text the operating system would take only in part: longer than it accepts, or with a
// zero byte, where the string it is handed ends. Running what is left of a command line
// does something else than what was asked (a mask cut to a shorter one deletes more).
bool DoesNotFit(const Text& text) {
  return text.size() > kMaxArgument || text.find('\0') != Text::npos;
}
constexpr int kLastRow = host::kTextRows - 1;
constexpr int kLastCol = host::kTextCols - 1;

// PC colour numbers in the order of the terminal's eight colours (black, red, green, yellow,
// blue, magenta, cyan, white).
constexpr std::array<uint8_t, 8> kTerminalToPc = {0, 4, 2, 6, 1, 5, 3, 7};

std::optional<std::string> FindComspec(const std::vector<std::string>& environment) {
  constexpr std::string_view kPrefix = "COMSPEC=";
  for (const std::string& entry : environment) {
    if (std::string_view(entry).substr(0, kPrefix.size()) != kPrefix) continue;
    std::size_t start = kPrefix.size();
    while (start < entry.size() && entry[start] == ' ') ++start;
    return entry.substr(start);
  }
  return std::nullopt;
}

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

// The interpreter's terminal, drawn into the video model from the program's cursor by the
// console's character rules. The console state is the terminal's cursor and colours while
// the command runs; everything the program had is put back when this ends.
class CommandScreen final : public host::TerminalOutput, private host::VtHandler {
 public:
  explicit CommandScreen(Runtime& rt)
      : rt_(rt),
        video_(rt.video()),
        textMode_(rt.video().mode() == 0),
        console_(rt.console),
        state_(rt.console.state()),
        saved_(rt.console.state()),
        savedCursor_(rt.video().cursor()),
        parser_(*this) {
    base_.fg = textMode_ ? (saved_.attribute & 15) : saved_.foreground;
    base_.bg = textMode_ ? ((saved_.attribute >> 4) & 7) : 0;
    base_.blink = textMode_ && (saved_.attribute & 0x80) != 0;
    rendition_ = base_;
    savedPosition_ = {state_.row, state_.col};
    state_.cursorVisible = true;
    host::Video& video = rt_.video();
    video.setCursorPosition(state_.row, state_.col);
    video.setCursorVisible(true);
  }

  ~CommandScreen() override {
    // An unfinished UTF-8 sequence at the very end stands for its own bytes.
    EndSequence();
    state_.row = saved_.row;
    state_.col = saved_.col;
    state_.attribute = saved_.attribute;
    state_.foreground = saved_.foreground;
    state_.cursorVisible = saved_.cursorVisible;
    host::Video& video = rt_.video();
    video.setCursorPosition(saved_.row, saved_.col);
    video.setCursorVisible(savedCursor_.visible);
  }

  CommandScreen(const CommandScreen&) = delete;
  CommandScreen& operator=(const CommandScreen&) = delete;

  void received(std::string_view bytes, std::string& reply) override {
    reply_ = &reply;
    parser_.feed(SkipScrolledOff(bytes));
    reply_ = nullptr;
    rt_.video().setCursorPosition(state_.row, state_.col);
  }

 private:
  struct Rendition {
    int fg = 7;  // PC colour number, 0-15
    int bg = 0;  // 0-7
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };

  // ---- the parser's findings ----

  void text(std::string_view bytes) override {
    if (decoder_.idle()) {
      std::size_t ascii = 0;
      while (ascii < bytes.size() && static_cast<uint8_t>(bytes[ascii]) < 0x80) ++ascii;
      if (ascii == bytes.size()) {
        Put(bytes);  // the common case: plain ASCII, shown as it stands
        return;
      }
    }
    decoded_.clear();
    for (char c : bytes) decoder_.feed(static_cast<uint8_t>(c), decoded_);
    Put(decoded_);
  }

  void control(uint8_t byte) override {
    EndSequence();
    switch (byte) {
      case '\r':
        state_.col = 0;
        break;
      case '\n':
      case '\v':
      case '\f':
        console_.LineFeed();
        break;
      case '\b':
        if (state_.col > 0) --state_.col;
        break;
      case '\t':
        state_.col = std::min(kLastCol, (state_.col / 8 + 1) * 8);
        break;
      default:
        break;  // BEL and the rest show nothing
    }
  }

  void csi(const host::CsiSequence& seq) override {
    EndSequence();
    if (seq.intermediates[0] != 0) return;
    if (seq.marker == '>' && seq.final == 'c') {
      Reply("\x1b[>0;0;0c");
      return;
    }
    if (seq.marker != 0) return;
    const int n = seq.param(0, 1);
    int& row = state_.row;
    int& col = state_.col;
    switch (seq.final) {
      case 'A':
        row = std::max(0, row - n);
        break;
      case 'B':
        row = std::min(kLastRow, row + n);
        break;
      case 'C':
        col = std::min(kLastCol, col + n);
        break;
      case 'D':
        col = std::max(0, col - n);
        break;
      case 'E':
        row = std::min(kLastRow, row + n);
        col = 0;
        break;
      case 'F':
        row = std::max(0, row - n);
        col = 0;
        break;
      case 'G':
      case '`':
        col = Clamp(n - 1, 0, kLastCol);
        break;
      case 'd':
        row = Clamp(n - 1, 0, kLastRow);
        break;
      case 'H':
      case 'f':
        row = Clamp(seq.param(0, 1) - 1, 0, kLastRow);
        col = Clamp(seq.param(1, 1) - 1, 0, kLastCol);
        break;
      case 'J':
        EraseDisplay(seq.param(0, 0));
        break;
      case 'K':
        EraseLine(seq.param(0, 0));
        break;
      case 'X':
        Blank(row, col, std::min(kLastCol, col + n - 1));
        break;
      case 'm':
        SelectRendition(seq);
        break;
      case 'n':
        if (seq.param(0, 0) == 6) {
          Reply("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "R");
        } else if (seq.param(0, 0) == 5) {
          Reply("\x1b[0n");
        }
        break;
      case 'c':
        if (seq.param(0, 0) == 0) Reply("\x1b[?6c");
        break;
      case 's':
        SaveCursor();
        break;
      case 'u':
        RestoreCursor();
        break;
      default:
        break;  // scrolling regions, modes and the rest: not for this screen
    }
  }

  void escape(char intermediate, char final) override {
    EndSequence();
    if (intermediate != 0) return;  // character sets and the like
    switch (final) {
      case '7':
        SaveCursor();
        break;
      case '8':
        RestoreCursor();
        break;
      case 'D':
        console_.LineFeed();
        break;
      case 'E':
        state_.col = 0;
        console_.LineFeed();
        break;
      case 'M':
        // Reverse index; the screen cannot scroll down, so at the top it stays.
        if (state_.row > 0) --state_.row;
        break;
      default:
        break;
    }
  }

  // ---- drawing ----

  // A flood of plain lines at the bottom of the window: lines that scroll out again before
  // this piece of output ends are never seen, so they are neither drawn nor scrolled. When
  // the rest holds a line feed for every row that scrolls (the 24 rows of the window in
  // mode 0, all 25 rows in the graphics modes), the screen ends up the same either way;
  // only the cursor's column depends on what was skipped. Returns what is still to be shown.
  std::string_view SkipScrolledOff(std::string_view bytes) {
    constexpr int kBottom = host::kTextRows - 2;  // row 24, where every line feed scrolls
    if (state_.row != kBottom || !parser_.idle() || !decoder_.idle()) return bytes;
    const int scrolling = textMode_ ? host::kTextRows - 1 : host::kTextRows;
    // The line feeds that clear the window must all scroll: a sequence among them may move
    // the cursor up, and what it brings back into view would then be missing.
    std::size_t pos = bytes.size();
    int feeds = 0;
    while (pos > 0) {
      --pos;
      if (bytes[pos] == '\x1b' && feeds > 0) return bytes;
      if (bytes[pos] == '\n' && ++feeds > scrolling) break;
    }
    if (feeds <= scrolling) return bytes;
    const std::size_t skipped = pos + 1;  // up to and with the line feed at pos
    // Only text, CR and LF may be skipped: at the bottom row every line feed and every wrap
    // scrolls, so the row stays where it is.
    int col = state_.col;
    for (std::size_t i = 0; i < skipped; ++i) {
      const auto b = static_cast<uint8_t>(bytes[i]);
      if (b == '\r') {
        col = 0;
      } else if (b >= 0x20 && b < 0x7F) {
        if (++col == host::kTextCols) col = 0;
      } else if (b != '\n') {
        return bytes;
      }
    }
    state_.col = col;
    return bytes.substr(skipped);
  }

  // Printable characters by the console's rule: drawn at the cursor, which advances and
  // starts a new line at once after column 80.
  void Put(std::string_view chars) {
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
        state_.col = col;
      }
    }
  }

  void EndSequence() {
    if (decoder_.idle()) return;
    decoded_.clear();
    decoder_.flush(decoded_);
    Put(decoded_);
  }

  void Blank(int row, int fromCol, int toCol) {
    if (textMode_) {
      static const std::string kBlanks(host::kTextCols, ' ');
      video_.setCells(row, fromCol, std::string_view(kBlanks).substr(0, toCol - fromCol + 1),
                      state_.attribute);
      return;
    }
    for (int col = fromCol; col <= toCol; ++col) console_.DrawCell(row, col, ' ');
  }

  void EraseDisplay(int mode) {
    const int row = state_.row;
    const int col = state_.col;
    if (mode == 0) {
      Blank(row, col, kLastCol);
      for (int r = row + 1; r <= kLastRow; ++r) Blank(r, 0, kLastCol);
    } else if (mode == 1) {
      for (int r = 0; r < row; ++r) Blank(r, 0, kLastCol);
      Blank(row, 0, col);
    } else if (mode == 2 || mode == 3) {
      for (int r = 0; r <= kLastRow; ++r) Blank(r, 0, kLastCol);
    }
  }

  void EraseLine(int mode) {
    const int row = state_.row;
    const int col = state_.col;
    if (mode == 0) {
      Blank(row, col, kLastCol);
    } else if (mode == 1) {
      Blank(row, 0, col);
    } else if (mode == 2) {
      Blank(row, 0, kLastCol);
    }
  }

  void SelectRendition(const host::CsiSequence& seq) {
    if (seq.count == 0) rendition_ = base_;
    for (std::size_t i = 0; i < seq.count; ++i) {
      const int p = seq.params[i];
      if (p == 0) {
        rendition_ = base_;
      } else if (p == 1) {
        rendition_.bold = true;
      } else if (p == 22) {
        rendition_.bold = false;
      } else if (p == 5 || p == 6) {
        rendition_.blink = true;
      } else if (p == 25) {
        rendition_.blink = false;
      } else if (p == 7) {
        rendition_.reverse = true;
      } else if (p == 27) {
        rendition_.reverse = false;
      } else if (p >= 30 && p <= 37) {
        rendition_.fg = kTerminalToPc[static_cast<std::size_t>(p - 30)];
      } else if (p == 39) {
        rendition_.fg = base_.fg;
      } else if (p >= 40 && p <= 47) {
        rendition_.bg = kTerminalToPc[static_cast<std::size_t>(p - 40)];
      } else if (p == 49) {
        rendition_.bg = base_.bg;
      } else if (p >= 90 && p <= 97) {
        rendition_.fg = kTerminalToPc[static_cast<std::size_t>(p - 90)] + 8;
      } else if (p >= 100 && p <= 107) {
        rendition_.bg = kTerminalToPc[static_cast<std::size_t>(p - 100)];
      } else if (p == 38 || p == 48) {
        // 5;n picks from 256 colours (the first 16 are ours), 2;r;g;b is a true colour.
        const int kind = i + 1 < seq.count ? seq.params[i + 1] : 0;
        if (kind == 5 && i + 2 < seq.count) {
          const int n = seq.params[i + 2];
          if (n < 16) {
            const int pc = kTerminalToPc[static_cast<std::size_t>(n & 7)] + (n >= 8 ? 8 : 0);
            if (p == 38) {
              rendition_.fg = pc;
            } else {
              rendition_.bg = pc & 7;
            }
          }
          i += 2;
        } else if (kind == 2) {
          i += 4;
        } else {
          i += 1;
        }
      }
    }
    ApplyRendition();
  }

  void ApplyRendition() {
    const int fg = rendition_.fg | (rendition_.bold ? 8 : 0);
    if (textMode_) {
      int f = fg;
      int b = rendition_.bg & 7;
      if (rendition_.reverse) {
        f = b;
        b = fg & 7;
      }
      state_.attribute = static_cast<uint8_t>((rendition_.blink ? 0x80 : 0) | (b << 4) | f);
      return;
    }
    // Graphics modes draw text in one colour on colour 0; a colour the mode cannot show
    // becomes its highest, so text never turns invisible.
    const int highest = rt_.graphics.state().highestColour;
    int colour = fg & highest;
    if (colour == 0 && fg != 0) colour = highest;
    state_.foreground = static_cast<uint8_t>(colour);
  }

  void SaveCursor() {
    savedPosition_ = {state_.row, state_.col};
    savedRendition_ = rendition_;
  }

  void RestoreCursor() {
    state_.row = savedPosition_.first;
    state_.col = savedPosition_.second;
    rendition_ = savedRendition_;
    ApplyRendition();
  }

  void Reply(std::string_view answer) {
    if (reply_ != nullptr) reply_->append(answer);
  }

  Runtime& rt_;
  host::Video& video_;
  const bool textMode_;  // the mode cannot change while a command runs
  Console& console_;
  ConsoleState& state_;
  const ConsoleState saved_;
  const host::CursorState savedCursor_;
  host::VtParser parser_;
  host::Cp437Decoder decoder_;
  std::string decoded_;
  std::string* reply_ = nullptr;
  Rendition base_;
  Rendition rendition_;
  Rendition savedRendition_;
  std::pair<int, int> savedPosition_;
};

}  // namespace

std::unique_ptr<host::TerminalOutput> OpenCommandScreen(Runtime& rt) {
  return std::make_unique<CommandScreen>(rt);
}

// The interpreter gets the command tail as arguments: "/C" and the text, or none at all
// for an empty text (an interactive interpreter).
void Commands::RunCommand(const Text& command) {
  lastExitStatus_.reset();
  // Refused like an argument out of range: nothing is prepared and nothing runs.
  if (DoesNotFit(command)) rt_.trap.Raise(err::IllegalFunctionCall);
  const Text& text = command;
  const std::optional<std::string> interpreter = FindComspec(rt_.dos().environment());
  if (!interpreter) rt_.trap.Raise(err::IllegalFunctionCall);

  host::LaunchRequest request;
  request.program = *interpreter;
  if (!text.empty()) request.args = {"/C", text};

  host::LaunchOutcome outcome;
  {
    CommandScreen screen(rt_);
    outcome = host::RunOnTerminal(request, rt_.keyboard(), screen);
  }
  if (outcome.halted) throw PlaceJump{kHalt};
  if (!outcome.launchError) lastExitStatus_ = outcome.exitStatus;
  if (outcome.criticalCode) rt_.trap.Raise(ErrorNumberFor({*outcome.criticalCode, true}));
  if (outcome.launchError) rt_.trap.Raise(ErrorNumberFor(*outcome.launchError));
}

// A path that does not fit fails as the service would, with the operation's own number.
void Commands::ChangeDirectory(const Text& path) {
  if (DoesNotFit(path) || rt_.dos().changeDirectory(path)) rt_.trap.Raise(err::PathNotFound);
}

void Commands::MakeDirectory(const Text& path) {
  if (DoesNotFit(path) || rt_.dos().makeDirectory(path)) {
    rt_.trap.Raise(err::IllegalFunctionCall);
  }
}

void Commands::RemoveDirectory(const Text& path) {
  if (DoesNotFit(path) || rt_.dos().removeDirectory(path)) rt_.trap.Raise(err::PathFileAccess);
}

bool Commands::FlushToDisk(const Text& path) {
  return !DoesNotFit(path) && !rt_.dos().flushFileSystem(path);
}

}  // namespace rt
