/*
 * Runs the drawing-command language of DrawMacro on a headless machine and compares the lit
 * pixels, the pen and the macro state with hand-worked results. Each test starts in mode 9; text
 * goes through the interpreter, which draws with the graphics pen, and Lit() reads the screen
 * back. Pen, colour, scale and angle outlive a call, so loops over cases reset whatever an earlier
 * case may have changed.
 */
#include "runtime/macro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "tests/support/headless_runtime.h"

namespace {

using testsupport::HeadlessRuntime;
using testsupport::RaisedError;
using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

class MacroTest : public ::testing::Test {
 protected:
  void SetUp() override { m.rt.graphics.SetDisplayMode(9); }

  void Draw(std::string_view text) { m.rt.macro.DrawMacro(text); }
  // The error number raised while drawing, or nullopt when the text runs through; what was drawn
  // before the error stays to be inspected.
  std::optional<int> ErrorOf(std::string_view text) {
    return RaisedError(m.rt, [&] { Draw(text); });
  }
  void SetPen(int x, int y) { m.rt.graphics.MovePen(x, y); }
  Pixel Pen() const { return {m.rt.graphics.state().penX, m.rt.graphics.state().penY}; }
  const rt::MacroState& state() const { return m.rt.macro.state(); }

  // A negative colour collects every pixel that is not 0. Background pixels are never reported, so
  // drawing in colour 0 cannot be seen here.
  Pixels Lit(int colour = -1) {
    Pixels lit;
    for (int y = 0; y < m.pc.video.height(); ++y)
      for (int x = 0; x < m.pc.video.width(); ++x) {
        const int p = m.pc.video.pixel(x, y);
        if (p != 0 && (colour < 0 || p == colour)) lit.insert({x, y});
      }
    return lit;
  }
  // Both ends belong to the row: x0 = 10 and x1 = 13 give four pixels, as R3 draws from 10.
  static Pixels Row(int y, int x0, int x1) {
    Pixels row;
    for (int x = x0; x <= x1; ++x) row.insert({x, y});
    return row;
  }

  HeadlessRuntime m;
};

TEST_F(MacroTest, LetterCOfTheLogoIsNinePixelsFromAnyPen) {
  const Pixels letter = {{6, 20}, {5, 19}, {4, 19}, {3, 20}, {3, 21},
                         {3, 22}, {4, 23}, {5, 23}, {6, 22}};
  // The blank absolute move to 6,20 comes before the first line, so even a start off the screen
  // must leave no trace.
  for (Pixel start : {Pixel{320, 175}, Pixel{0, 0}, Pixel{-50, 900}}) {
    m.pc.video.fillPixels(0);
    SetPen(start.first, start.second);
    // From (6,20) the pen goes through (5,19), (4,19), (3,20), (3,22), (4,23) and (5,23) to
    // (6,22). D2 also lights (3,21), which makes nine pixels.
    Draw("C7 BM6,20 H1 L1 G1 D2 F1 R1 E1");
    EXPECT_EQ(Lit(7), letter);
    EXPECT_EQ(Lit(), letter);
    EXPECT_EQ(Pen(), Pixel(6, 22));
  }
}

TEST_F(MacroTest, PenAndColourCarryFromOneCallToTheNext) {
  Draw("BM150,150");
  EXPECT_TRUE(Lit().empty());
  EXPECT_EQ(Pen(), Pixel(150, 150));
  Draw("C15E16");
  Pixels diagonal;
  // Seventeen pixels for E16, because the starting point is drawn too.
  for (int i = 0; i <= 16; ++i) diagonal.insert({150 + i, 150 - i});
  EXPECT_EQ(Lit(15), diagonal);
  EXPECT_EQ(Pen(), Pixel(166, 134));
  Draw("R2");
  EXPECT_EQ(m.pc.video.pixel(168, 134), 15);
}

TEST_F(MacroTest, PrefixesAreUsedUpByTheNextCommandOfAnyKind) {
  struct Case {
    const char* name;
    const char* text;
    Pixels lit;
    Pixel pen;
  };
  // B suppresses drawing and N returns the pen, each for one command. In "BC7M13,10" the colour
  // command uses up the B, so the move after it draws; blanks, commas and semicolons are no
  // commands and leave it pending.
  const Case cases[] = {
      {"BeforeColour", "BC7M13,10", Row(10, 10, 13), {13, 10}},
      {"BeforeScale", "BS4R3", Row(10, 10, 13), {13, 10}},
      {"NoDraw", "BR3", {}, {13, 10}},
      {"NoMove", "NR5", Row(10, 10, 15), {10, 10}},
      {"NoMoveThenMove",
       "NR5D1",
       [] {
         Pixels p = Row(10, 10, 15);
         p.insert({10, 11});
         return p;
       }(),
       {10, 11}},
      {"Both", "BNR5", {}, {10, 10}},
      {"BlanksAndCommasKeepThePrefix", "B , ;R3", {}, {13, 10}},
      {"LowerCase", "bnr5", {}, {10, 10}},
  };
  for (const Case& c : cases) {
    m.pc.video.fillPixels(0);
    SetPen(10, 10);
    Draw(c.text);
    EXPECT_EQ(Lit(), c.lit) << c.name;
    EXPECT_EQ(Pen(), c.pen) << c.name;
  }
}

TEST_F(MacroTest, LowerCaseIsTheSameAsUpperCase) {
  for (std::string text : {"C7 BM6,20 H1 L1 G1 D2 F1 R1 E1", "S8TA45U10", "A1R10", "S2L3P3,3"}) {
    auto run = [&](const std::string& t) {
      m.pc.video.fillPixels(0);
      SetPen(300, 100);
      // Scale and angle last from call to call; without this reset the second run would start with
      // what the first one left.
      Draw("S4TA0");
      Draw(t);
      return std::make_pair(Lit(), Pen());
    };
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_EQ(run(lower), run(text)) << text;
  }
}

TEST_F(MacroTest, MovesOfEachDirection) {
  struct Case {
    const char* text;
    Pixel pen;
  };
  // A length left out counts as 1, and a negative one reverses the direction. For M a sign on the
  // first number makes the move relative: "M+5,-3" adds to the pen, while "M5,-3" goes to the
  // point (5,-3).
  const Case cases[] = {
      {"U5", {100, 95}},     {"D5", {100, 105}},       {"L5", {95, 100}},
      {"R5", {105, 100}},    {"E5", {105, 95}},        {"F5", {105, 105}},
      {"G5", {95, 105}},     {"H5", {95, 95}},         {"U", {100, 99}},
      {"U L", {99, 99}},     {"U-5", {100, 105}},      {"R+5", {105, 100}},
      {"R 5", {105, 100}},   {"R0", {100, 100}},       {"F28M1,2", {1, 2}},
      {"M+5,-3", {105, 97}}, {"M-5,3", {95, 103}},     {"M +5 , +3", {105, 103}},
      {"M5,-3", {5, -3}},    {"M700,400", {700, 400}},
  };
  for (const Case& c : cases) {
    SetPen(100, 100);
    EXPECT_EQ(ErrorOf(c.text), std::nullopt) << c.text;
    EXPECT_EQ(Pen(), c.pen) << c.text;
  }
}

TEST_F(MacroTest, MoveOfLengthZeroDrawsThePixelAtThePen) {
  SetPen(40, 30);
  Draw("R0");
  EXPECT_EQ(Lit(), (Pixels{{40, 30}}));
}

TEST_F(MacroTest, LineOffTheScreenIsClippedAndThePenTakesTheUnclippedPoint) {
  SetPen(630, 10);
  Draw("R20");
  // Mode 9 is 640 pixels wide, so 639 is the last column lit, while the pen goes on to 630 + 20 =
  // 650.
  EXPECT_EQ(Lit(), Row(10, 630, 639));
  EXPECT_EQ(Pen(), Pixel(650, 10));
  Draw("L20");
  EXPECT_EQ(Pen(), Pixel(630, 10));
}

TEST_F(MacroTest, ScaleMultipliesRelativeMovesByAQuarterTruncatingTowardZero) {
  struct Case {
    const char* text;
    Pixel pen;
    Pixels lit;
  };
  // The distance is length times scale over 4, cut toward zero: S255R1 gives 255 / 4 = 63 and ends
  // at 113. S4 is therefore the neutral scale.
  const Case cases[] = {
      {"S1U3", {50, 50}, {{50, 50}}},  // 3 / 4 is 0: only the pixel at the pen
      {"S2R3", {51, 50}, Row(50, 50, 51)},
      {"S2L3", {49, 50}, Row(50, 49, 50)},  // -1.5 becomes -1, not -2
      {"S8R2", {54, 50}, Row(50, 50, 54)},
      {"S8M+2,0", {54, 50}, Row(50, 50, 54)},
      {"S8M2,50", {2, 50}, Row(50, 2, 50)},  // absolute M is not scaled
      {"S255R1", {113, 50}, Row(50, 50, 113)},
  };
  for (const Case& c : cases) {
    m.pc.video.fillPixels(0);
    SetPen(50, 50);
    Draw("S4");
    Draw(c.text);
    EXPECT_EQ(Pen(), c.pen) << c.text;
    EXPECT_EQ(Lit(), c.lit) << c.text;
  }
  // Left by the last case above, so the order of the table matters here.
  EXPECT_EQ(state().scale, 255);
  m.rt.graphics.SetDisplayMode(9);
  EXPECT_EQ(state().scale, 255);  // a mode switch leaves the scale alone
}

TEST_F(MacroTest, AnglesTurnMovesWithTheModesAspectCorrection) {
  struct Case {
    int mode;
    const char* text;
    Pixel move;
  };
  // The factors fit a 4:3 screen: 350/640 x 4/3 = 0.73 in mode 9 and 200/640 x 4/3 = 5/12 in mode
  // 2. Across turned to up is multiplied by the factor, up turned to across is divided by it.
  const Case cases[] = {
      {9, "A1R10", {0, -7}},                           // 10 x 0.73 = 7.3 up
      {2, "A1R10", {0, -4}},                           // 10 x 5/12 = 4.17 up
      {9, "TA90R10", {0, -7}},  {9, "A1U5", {-7, 0}},  // 5 x 1.37 = 6.85 left
      {2, "A1U5", {-12, 0}},                           // 5 x 2.4
      {9, "A2R10", {-10, 0}},   {9, "A3R10", {0, 7}},
      {9, "TA-90R10", {0, 7}},  {9, "TA45R10", {7, -5}},   // 7.07 across, 5.16 up
      {9, "TA360U1", {0, -1}},                             // angle 0: no aspect correction
      {2, "A0U1", {0, -1}},     {9, "A1S8R10", {0, -14}},  // turned first, then scaled
      {9, "A1M+10,0", {0, -7}},                            // a relative M turns too
  };
  for (const Case& c : cases) {
    m.rt.graphics.SetDisplayMode(c.mode);
    // Only the scale needs a reset, because each text begins by setting its own angle.
    Draw("S4");
    SetPen(300, 100);
    Draw(c.text);
    EXPECT_EQ(Pen(), Pixel(300 + c.move.first, 100 + c.move.second))
        << "mode " << c.mode << " " << c.text;
  }
  SetPen(300, 100);
  Draw("TA90M5,5");  // absolute M ignores the angle
  EXPECT_EQ(Pen(), Pixel(5, 5));
}

TEST_F(MacroTest, TurnAngleRange) {
  struct Case {
    const char* text;
    std::optional<int> error;
    int angle;
  };
  // A full turn is stored as 0, other angles keep their sign, and A counts quarter turns, so A3 is
  // 270.
  const Case cases[] = {
      {"TA360", std::nullopt, 0},
      {"TA-360", std::nullopt, 0},
      {"TA359", std::nullopt, 359},
      {"TA-359", std::nullopt, -359},
      {"T A 30", std::nullopt, 30},
      {"TA+30", std::nullopt, 30},
      {"ta-45", std::nullopt, -45},
      {"TA361", 5, 77},
      {"TA-361", 5, 77},
      {"T30", 5, 77},
      {"TA", 5, 77},
      {"T", 5, 77},
      {"TA32768", 5, 77},
      {"A3", std::nullopt, 270},
      {"A4", 5, 77},
  };
  for (const Case& c : cases) {
    // 77 is a marker: a refused command must leave it as it was.
    Draw("TA77");
    EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
    EXPECT_EQ(state().angle, c.angle) << c.text;
  }
}

TEST_F(MacroTest, ColourIsReducedToTheHighestColourWithoutRangeCheck) {
  struct Case {
    int mode;
    const char* text;
    int colour;
  };
  // The number is masked with the highest colour of the mode: 17 & 15 = 1 in mode 9, 7 & 1 = 1 and
  // 2 & 1 = 0 in mode 2. Even 65535 is taken and gives 15.
  const Case cases[] = {{9, "C17", 1}, {9, "C15", 15}, {9, "C0", 0},
                        {2, "C7", 1},  {2, "C2", 0},   {9, "C65535", 15}};
  for (const Case& c : cases) {
    m.rt.graphics.SetDisplayMode(c.mode);
    Draw(c.text);
    EXPECT_EQ(state().colour, c.colour) << c.text;
  }
  m.rt.graphics.SetDisplayMode(2);
  SetPen(10, 10);
  Draw("C7R2");
  EXPECT_EQ(Lit(1), Row(10, 10, 12));
}

TEST_F(MacroTest, MalformedCommandsRaiseFiveWithEverythingBeforeThemDone) {
  struct Case {
    const char* text;
    Pixel pen;  // after the commands before the fault
  };
  // Text is run command by command, not checked beforehand, so "R5Q" has moved the pen to 105 when
  // the Q fails. A length may be missing altogether, but a sign without digits is an error.
  const Case cases[] = {
      {"Q", {100, 100}},        {"R5Q", {105, 100}},    {"R5 ?", {105, 100}},
      {"C-1", {100, 100}},      {"C", {100, 100}},      {"C65536", {100, 100}},
      {"S0", {100, 100}},       {"S256", {100, 100}},   {"S", {100, 100}},
      {"A", {100, 100}},        {"M10", {100, 100}},    {"M10 20", {100, 100}},
      {"M10,", {100, 100}},     {"M,10", {100, 100}},   {"M32768,0", {100, 100}},
      {"M0,32768", {100, 100}}, {"M+", {100, 100}},     {"P1", {100, 100}},
      {"P1,", {100, 100}},      {"P,1", {100, 100}},    {"R-", {100, 100}},
      {"U+", {100, 100}},       {"R32768", {100, 100}}, {"X", {100, 100}},
      {"C=", {100, 100}},       {"D5=", {100, 105}},    {"R5 M1", {105, 100}},
  };
  for (const Case& c : cases) {
    SetPen(100, 100);
    EXPECT_EQ(ErrorOf(c.text), 5) << c.text;
    EXPECT_EQ(Pen(), c.pen) << c.text;
  }
}

TEST_F(MacroTest, FailedScaleKeepsTheOldOne) {
  Draw("S8");
  // S3 has already taken effect when S0 is refused, so 3 remains and not the 8 from the call
  // before.
  EXPECT_EQ(ErrorOf("S3 S0"), 5);
  EXPECT_EQ(state().scale, 3);
}

TEST_F(MacroTest, CommasAndSemicolonsBetweenCommandsAreIgnored) {
  auto run = [&](std::string_view text) {
    m.pc.video.fillPixels(0);
    SetPen(20, 20);
    Draw(text);
    return std::make_pair(Lit(), Pen());
  };
  const auto plain = run("C4R5D5L2");
  EXPECT_EQ(run(",C4;R5,,D5;;L2;"), plain);
  EXPECT_EQ(run(" C4 ; R5 , D5 L2 "), plain);
  EXPECT_EQ(run("C4\tR5\nD5,L2"), plain);
}

TEST_F(MacroTest, EmptyOrBlankTextDoesNothing) {
  for (std::string_view text : {"", "   ", ",;", "\t\n"}) {
    SetPen(33, 44);
    EXPECT_EQ(ErrorOf(text), std::nullopt);
    EXPECT_EQ(Pen(), Pixel(33, 44));
    EXPECT_TRUE(Lit().empty());
  }
}

TEST_F(MacroTest, PaintFillsAroundThePenWithoutMovingIt) {
  SetPen(10, 10);
  // The square has its corners at (10,10) and (20,20); BF3 steps inside to (13,13) without
  // drawing, so the fill has an empty pixel to start on.
  Draw("C5R10D10L10U10 BF3 P9,5");
  EXPECT_EQ(Pen(), Pixel(13, 13));
  Pixels inside;
  for (int y = 11; y <= 19; ++y)
    for (int x = 11; x <= 19; ++x) inside.insert({x, y});
  EXPECT_EQ(Lit(9), inside);
  // Four sides of ten steps each, with every corner counted once.
  EXPECT_EQ(Lit(5).size(), 40u);
  Draw("P 25 , 21");  // 25 & 15 = 9 paint, 21 & 15 = 5 border: nothing left to start on
  EXPECT_EQ(Lit(9), inside);
  // With no room for pending runs the fill breaks off with error 7, yet the pixel it started on is
  // already painted.
  m.rt.graphics.setPendingRunLimit(0);
  EXPECT_EQ(ErrorOf("BM100,100 P4,4"), 7);
  EXPECT_EQ(m.pc.video.pixel(100, 100), 4);
}

TEST_F(MacroTest, ModeZeroRaisesFive) {
  m.rt.graphics.SetDisplayMode(0);
  SetPen(1, 2);
  // Empty text fails as well, so the mode is tested before any command is read.
  for (std::string_view text : {"", "R5", "Q"}) {
    EXPECT_EQ(ErrorOf(text), 5) << text;
    EXPECT_EQ(Pen(), Pixel(1, 2));
  }
}

}  // namespace
