#include "runtime/macro.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "host/base/ascii.h"
#include "runtime/runtime.h"

namespace rt {

namespace {

// Reads one macro text: the position, blanks, and the numbers of the commands. Every
// malformed piece raises 5 at the character where it is found.
class Reader {
 public:
  Reader(Runtime& rt, std::string_view text) : rt_(rt), text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  char Take() { return text_[pos_++]; }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n')) ++pos_;
  }

  // One or more digits, at most 65535. A "=" reference to a variable stands for a number in
  // the original language; strings here have no variables to refer to.
  int Unsigned() {
    SkipBlanks();
    if (!IsDigit(Peek())) Fail();
    long value = 0;
    while (IsDigit(Peek())) {
      value = value * 10 + (Take() - '0');
      if (value > 65535) Fail();
    }
    return static_cast<int>(value);
  }

  // An optional sign and an unsigned number; without "-" at most 32767.
  int Signed() {
    SkipBlanks();
    const char sign = Peek();
    if (sign == '+' || sign == '-') ++pos_;
    if (!IsDigit(Peek())) Fail();
    const int value = Unsigned();
    if (sign == '-') return -value;
    if (value > 32767) Fail();
    return value;
  }

  bool SignFollows() {
    SkipBlanks();
    return Peek() == '+' || Peek() == '-';
  }

  // The count of a relative move: 1 when no digit and no sign follows.
  int Count() {
    SkipBlanks();
    if (!IsDigit(Peek()) && Peek() != '+' && Peek() != '-') return 1;
    return Signed();
  }

  void Comma() {
    SkipBlanks();
    if (Peek() != ',') Fail();
    ++pos_;
  }

  [[noreturn]] void Fail() { rt_.trap.Raise(err::IllegalFunctionCall); }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  Runtime& rt_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

void Macro::DrawMacro(std::string_view text) {
  Graphics& graphics = rt_.graphics;
  GraphicsState& gs = graphics.state();
  if (gs.mode == 0) rt_.trap.Raise(err::IllegalFunctionCall);
  Reader in(rt_, text);
  bool noDraw = false;
  bool noMove = false;

  auto moveTo = [&](int64_t tx, int64_t ty) {
    if (!noDraw) {
      graphics.TraceLine(gs.penX, gs.penY, static_cast<int>(tx), static_cast<int>(ty),
                         static_cast<uint8_t>(state_.colour));
    }
    if (!noMove) {
      gs.penX = static_cast<int16_t>(tx);
      gs.penY = static_cast<int16_t>(ty);
    }
  };
  auto moveBy = [&](int64_t dx, int64_t dy) {
    if (state_.angle != 0) {
      const long double theta = state_.angleRadians;
      const long double c = std::cos(theta);
      const long double s = std::sin(theta);
      const long double rdx = dx * c + dy * s * static_cast<long double>(gs.inverseAspect);
      const long double rdy = dy * c - dx * s * static_cast<long double>(gs.aspect);
      dx = static_cast<int64_t>(std::nearbyint(rdx));
      dy = static_cast<int64_t>(std::nearbyint(rdy));
    }
    dx = dx * state_.scale / 4;
    dy = dy * state_.scale / 4;
    moveTo(gs.penX + dx, gs.penY + dy);
  };
  auto setAngle = [&](int degrees) {
    state_.angle = degrees;
    if (degrees != 0) {
      state_.angleRadians = static_cast<float>(std::numbers::pi_v<long double> * degrees / 180.0L);
    }
  };

  for (;;) {
    in.SkipBlanks();
    if (in.AtEnd()) return;
    const char command = base::AsciiUpper(in.Take());
    switch (command) {
      case ',':
      case ';':
        continue;  // the prefixes stay set
      case 'B':
        noDraw = true;
        continue;
      case 'N':
        noMove = true;
        continue;
      case 'U':
        moveBy(0, -int64_t{in.Count()});
        break;
      case 'D':
        moveBy(0, in.Count());
        break;
      case 'L':
        moveBy(-int64_t{in.Count()}, 0);
        break;
      case 'R':
        moveBy(in.Count(), 0);
        break;
      case 'E': {
        const int64_t n = in.Count();
        moveBy(n, -n);
        break;
      }
      case 'F': {
        const int64_t n = in.Count();
        moveBy(n, n);
        break;
      }
      case 'G': {
        const int64_t n = in.Count();
        moveBy(-n, n);
        break;
      }
      case 'H': {
        const int64_t n = in.Count();
        moveBy(-n, -n);
        break;
      }
      case 'M': {
        const bool relative = in.SignFollows();
        const int x = in.Signed();
        in.Comma();
        const int y = in.Signed();
        if (relative) {
          moveBy(x, y);
        } else {
          moveTo(x, y);
        }
        break;
      }
      case 'C':
        state_.colour = in.Unsigned() & gs.highestColour;
        break;
      case 'S': {
        const int scale = in.Unsigned();
        if (scale < 1 || scale > 255) in.Fail();
        state_.scale = scale;
        break;
      }
      case 'A': {
        const int quarter = in.Unsigned();
        if (quarter > 3) in.Fail();
        setAngle(90 * quarter);
        break;
      }
      case 'T': {
        in.SkipBlanks();
        if (base::AsciiUpper(in.Peek()) != 'A') in.Fail();
        in.Take();
        const int degrees = in.Signed();
        if (degrees < -360 || degrees > 360) in.Fail();
        setAngle(degrees == 360 || degrees == -360 ? 0 : degrees);
        break;
      }
      case 'P': {
        const int paint = in.Unsigned();
        in.Comma();
        const int border = in.Unsigned();
        graphics.FillRegion(gs.penX, gs.penY, static_cast<uint8_t>(paint & gs.highestColour),
                            static_cast<uint8_t>(border & gs.highestColour));
        break;
      }
      default:
        // X would run a string variable's macro; strings here have no variables, so like any
        // other character it is not a command.
        in.Fail();
    }
    noDraw = false;
    noMove = false;
  }
}

}  // namespace rt
