#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "host/key.h"
#include "runtime/text.h"

namespace rt {

class Runtime;

struct ConsoleState {
  int row = 0;              // 0..24
  int col = 0;              // 0..79
  uint8_t attribute = 7;    // mode 0: bits 0-3 foreground, 4-6 background, 7 blink
  uint8_t foreground = 15;  // modes 2 and 9: the text and default drawing colour
  bool cursorVisible = false;
  uint32_t delayCount = 0;
};

// The last line read by PromptLine and the read position in it, taken apart field by field.
struct InputLine {
  std::string text;
  std::size_t readPos = 0;

  // The next number: blanks, the number, blanks and one comma are read.
  double NextNumber();
  // The next text: quoted up to the closing quote, or else up to the next comma. Throws
  // std::bad_alloc when the text does not fit.
  Text NextText();
};

// The text screen and keyboard: one 80x25 character screen in every display mode.
// Rows and columns in the operations count from 1; the state holds them 0-based.
class Console {
 public:
  explicit Console(Runtime& rt) : rt_(rt) {}

  void ClearScreen();
  void SetCursor(std::optional<int> row, std::optional<int> col);
  void PrintText(const Text& text);
  void PrintNumber(double value);
  void EndLine();
  void SetColours(std::optional<int> foreground, std::optional<int> background);
  void PromptLine(const Text& prompt, bool questionMark = false, bool stayOnLine = false);
  // The next number of InputLine; the caller stores it into single precision (StoreSingle).
  double ReadNumberField();
  Text ReadTextField();
  Text PollKey();
  void Delay(double seconds);

  // Character output by the console's rules, with no fit rule and no break check: used by
  // ErrorReport and for a command's output. Bytes 13 and 10 start a new line, 29 moves left.
  void WriteCharacter(uint8_t ch);
  void NewLine();
  // Building blocks for a command's terminal output, which has its own control rules:
  // the next row in the same column, scrolling as a new line does at the bottom; and a
  // character drawn into any cell in the current colours without moving the cursor.
  void LineFeed();
  void DrawCell(int row, int col, uint8_t ch);
  // The rest of a command's output sets the console's state without its rules: the cursor
  // placed in a cell inside the screen (0-based), where the adapter's cursor goes at the
  // next SyncCursor; the cursor shown; the colours text is drawn in, the attribute in mode 0
  // and the foreground in the graphics modes.
  void PlaceCursor(int row, int col) {
    state_.row = row;
    state_.col = col;
  }
  void SyncCursor();  // the adapter's cursor follows ours, shown or not
  void ShowCursor();
  void SetAttribute(uint8_t attribute) { state_.attribute = attribute; }
  void SetForeground(uint8_t colour) { state_.foreground = colour; }

  // Keeps the cursor, the colours and whether the cursor shows, the adapter's included, and
  // puts them back when it goes, however the scope ends.
  class StateSaver {
   public:
    explicit StateSaver(Console& console);
    ~StateSaver();
    StateSaver(const StateSaver&) = delete;
    StateSaver& operator=(const StateSaver&) = delete;

    const ConsoleState& saved() const { return saved_; }

   private:
    Console& console_;
    const ConsoleState saved_;
    const bool adapterCursorVisible_;
  };

  // A display mode was set: a new one starts in colour 7 at the top left; text in the
  // graphics modes is drawn in the mode's highest colour. The cursor is hidden.
  void DisplayModeSet(bool newMode, uint8_t highestColour);
  // The colours of a fresh screen, for a report that must be readable whatever was set.
  void UseDefaultColours();

  const ConsoleState& state() const { return state_; }
  const InputLine& inputLine() const { return input_; }

 private:
  void Scroll();
  void CheckBreak();
  void Show(const Text& text);  // with the fit rule
  void ShowTypingCursor();
  void HideTypingCursor();
  host::Key ReadKey();
  void EraseLeft();
  Text EditLine();

  Runtime& rt_;
  ConsoleState state_;
  InputLine input_;
};

// String operations; Concat raises 15 beyond 32767 bytes.
Text Concat(Runtime& rt, const Text& left, const Text& right);
bool TextEquals(const Text& left, const Text& right);
// Stores a number into a single-precision variable: a value beyond the single range sets
// the pending overflow (error 6), raised at the end of the step.
float StoreSingle(Runtime& rt, double value);

}  // namespace rt
