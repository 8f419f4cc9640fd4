/*
 * Draws circles, lines, boxes and fills through the runtime and compares the pixels left on the
 * headless machine's screen with sets listed by hand or built by plain loops. GraphicsTest owns
 * the machine; its helpers turn the screen into a set of (x, y) pairs, so a pixel too many fails
 * as surely as one too few. A test sets the display mode first, because size, colours and the
 * circle's aspect depend on it. The pen is checked beside the pixels, since a line without a first
 * point starts there and it moves even when nothing is lit.
 */
#include "runtime/graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/headless_runtime.h"

namespace {

using rt::LineShape;
using rt::Point;
using testsupport::HeadlessRuntime;
using testsupport::RaisedError;
using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

// GoogleTest builds a new fixture for each test, so mode, pen and screen do not carry over from
// one test to the next. Within a test they do, which is why loops over cases clear the screen
// themselves.
class GraphicsTest : public ::testing::Test {
 protected:
  explicit GraphicsTest(host::Adapter adapter = host::Adapter::Vga) : m(adapter) {}

  rt::Graphics& gfx() { return m.rt.graphics; }
  Pixel Pen() const { return {m.rt.graphics.state().penX, m.rt.graphics.state().penY}; }

  // Every pixel that is not colour 0.
  Pixels Lit() {
    // The bounds come from the video, so the same scan serves mode 2 with 200 rows and mode 9 with
    // 350.
    Pixels lit;
    for (int y = 0; y < m.pc.video.height(); ++y)
      for (int x = 0; x < m.pc.video.width(); ++x)
        if (m.pc.video.pixel(x, y) != 0) lit.insert({x, y});
    return lit;
  }
  // Compared together with Lit(), this shows that the shape has the right colour and that no other
  // colour was used.
  Pixels LitIn(int colour) {
    Pixels lit;
    for (int y = 0; y < m.pc.video.height(); ++y)
      for (int x = 0; x < m.pc.video.width(); ++x)
        if (m.pc.video.pixel(x, y) == colour) lit.insert({x, y});
    return lit;
  }
  // What a drawing step lights on a cleared screen; the screen is cleared again afterwards.
  Pixels LitBy(const std::function<void()>& draw) {
    // Only pixels are cleared: the pen stays where the step left it, and callers check it after
    // this returns.
    m.pc.video.fillPixels(0);
    draw();
    Pixels lit = Lit();
    m.pc.video.fillPixels(0);
    return lit;
  }

  HeadlessRuntime m;
};

// The result may hold negative or off-screen coordinates; a caller that compares it with the
// screen must cut it first.
Pixels Shifted(const Pixels& pixels, int dx, int dy) {
  Pixels out;
  for (auto [x, y] : pixels) out.insert({x + dx, y + dy});
  return out;
}

TEST_F(GraphicsTest, CircleOfRadiusFiveInModeNineIsTheTwentyFourPixelsOfTheLogo) {
  gfx().SetDisplayMode(9);
  gfx().DrawCircle(5, 21, 5, 7);
  // In mode 9 the y radius is 0.73 of the x radius: 5 x 0.73 = 3.65 gives 4. About the centre (5,
  // 21) that makes columns 0 to 10 and rows 17 to 25.
  const Pixels expected = {{3, 17},  {4, 17},  {5, 17}, {6, 17},  {7, 17},  // row 17
                           {2, 18},  {8, 18},  {1, 19}, {9, 19},            //
                           {0, 20},  {10, 20}, {0, 21}, {10, 21}, {0, 22},
                           {10, 22}, {1, 23},  {9, 23}, {2, 24},  {8, 24},  //
                           {3, 25},  {4, 25},  {5, 25}, {6, 25},  {7, 25}};
  ASSERT_EQ(expected.size(), 24u);
  EXPECT_EQ(LitIn(7), expected);
  EXPECT_EQ(Lit(), expected);
  // The pen ends at the centre, which is itself not lit, and not at a point of the outline.
  EXPECT_EQ(Pen(), Pixel(5, 21));
}

struct SmallCircle {
  int mode;
  double radius;
};

// GoogleTest finds this overload through the argument's namespace and uses it to name the
// parameter in a failure, where it would otherwise print the raw bytes.
void PrintTo(const SmallCircle& c, std::ostream* os) {
  *os << "mode " << c.mode << " radius " << c.radius;
}

class SmallCircleTest : public GraphicsTest, public ::testing::WithParamInterface<SmallCircle> {};

// Both radii act as if they were at least 1. In mode 2, radius 1 gives 5/12 for y, which would
// round to 0 and flatten the circle to a row, yet the pixels above and below the centre are
// expected.
TEST_P(SmallCircleTest, LightsTheFourNeighboursOfTheCentreAndNotTheCentre) {
  gfx().SetDisplayMode(GetParam().mode);
  gfx().DrawCircle(50, 60, GetParam().radius);
  EXPECT_EQ(Lit(), (Pixels{{49, 60}, {51, 60}, {50, 59}, {50, 61}}));
}

INSTANTIATE_TEST_SUITE_P(RadiusZeroAndOne, SmallCircleTest,
                         ::testing::Values(SmallCircle{9, 0}, SmallCircle{9, 1},
                                           SmallCircle{9, 0.5}, SmallCircle{2, 0},
                                           SmallCircle{2, 1}));

// 6 x 5/12 is exactly 2.5, which rounding halves to even would make 2. The stored ratio is
// slightly larger, so the result is 3 and the rows run from 47 to 53.
TEST_F(GraphicsTest, CircleOfRadiusSixInModeTwoHasYRadiusThree) {
  gfx().SetDisplayMode(2);
  gfx().DrawCircle(100, 50, 6);
  const Pixels lit = Lit();
  ASSERT_FALSE(lit.empty());
  // The starting values lie outside the screen on the wrong side, so the first pixel replaces all
  // four.
  int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
  for (auto [x, y] : lit) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  EXPECT_EQ(minX, 94);
  EXPECT_EQ(maxX, 106);
  EXPECT_EQ(minY, 47);
  EXPECT_EQ(maxY, 53);
  for (Pixel p : {Pixel{94, 50}, Pixel{106, 50}, Pixel{100, 47}, Pixel{100, 53}})
    EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
}

TEST_F(GraphicsTest, CircleOutlineIsAClosedChainReachingBothRadii) {
  struct Case {
    int mode;
    double radius;
    int rx, ry;
  };
  // 50 x 0.73 and 150 x 5/12 are 36.5 and 62.5, but the stored ratios lie just above them.
  const Case cases[] = {{9, 2, 2, 1},    {9, 3, 3, 2},       {9, 10, 10, 7}, {9, 17, 17, 12},
                        {9, 50, 50, 37}, {9, 170, 170, 124}, {2, 10, 10, 4}, {2, 150, 150, 63}};
  for (const Case& c : cases) {
    gfx().SetDisplayMode(c.mode);
    // The centre is chosen so that even the largest case fits: y radius 124 about 175 spans rows
    // 51 to 299. A circle cut by the edge would fail the extent checks below.
    const int cx = 320, cy = c.mode == 9 ? 175 : 100;
    const Pixels lit = LitBy([&] { gfx().DrawCircle(cx, cy, c.radius); });
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (auto [x, y] : lit) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      // Counts the lit pixels among the eight around this one; (dx || dy) leaves out the pixel
      // itself. On a closed chain each pixel has at least two, while a gap leaves an end with just
      // one.
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && lit.count({x + dx, y + dy});
      EXPECT_GE(neighbours, 2) << "gap at " << x << "," << y << " radius " << c.radius;
    }
    EXPECT_EQ(std::make_pair(minX, maxX), std::make_pair(cx - c.rx, cx + c.rx)) << c.radius;
    EXPECT_EQ(std::make_pair(minY, maxY), std::make_pair(cy - c.ry, cy + c.ry)) << c.radius;
  }
}

TEST_F(GraphicsTest, TieInTheFirstRegionStepsY) {
  gfx().SetDisplayMode(9);
  // Radius 17: rx 17, ry 12; after (11, 9) the test 2E + 2T1 >= T2 meets equality.
  gfx().DrawCircle(100, 100, 17);
  // At the tie the tracer moves in x and y together, from (11, 9) to (12, 8) relative to the
  // centre. Had it kept y, (112, 109) would be lit instead. The second pair checks the same step
  // mirrored through the centre, at (-12, -8).
  EXPECT_EQ(m.pc.video.pixel(112, 108), 15);
  EXPECT_EQ(m.pc.video.pixel(112, 109), 0);
  EXPECT_EQ(m.pc.video.pixel(88, 92), 15);
  EXPECT_EQ(m.pc.video.pixel(88, 91), 0);
}

TEST_F(GraphicsTest, CircleAtTheScreensEdgeLightsOnlyItsPixelsInsideTheScreen) {
  gfx().SetDisplayMode(9);
  // A circle wholly on the screen serves as the pattern: moved to each centre below and cut at the
  // edges, it gives the expected pixels. Clipping must therefore drop single pixels and never
  // reshape the outline. The last centre, (645, 175), is itself off the screen and still shows
  // part of its left side.
  const Pixels whole = LitBy([&] { gfx().DrawCircle(100, 100, 20, 15); });
  ASSERT_FALSE(whole.empty());
  struct Centre {
    int x, y;
  };
  for (Centre c : {Centre{0, 0}, Centre{639, 349}, Centre{0, 200}, Centre{645, 175}}) {
    Pixels expected;
    for (auto [x, y] : Shifted(whole, c.x - 100, c.y - 100))
      if (x >= 0 && x < 640 && y >= 0 && y < 350) expected.insert({x, y});
    EXPECT_EQ(LitBy([&] { gfx().DrawCircle(c.x, c.y, 20, 15); }), expected)
        << "centre " << c.x << "," << c.y;
    EXPECT_EQ(Pen(), Pixel(c.x, c.y));
  }
}

TEST_F(GraphicsTest, CircleTooLargeForTheTracerDrawsNothingButMovesThePen) {
  gfx().SetDisplayMode(9);
  // rx 6553 still fits 100 * m * m in 32 bits, 6554 does not; both have ry 4784, so the top
  // of the circle centred 4784 rows below (320, 175) is that pixel.
  struct Case {
    double radius;
    bool draws;
  };
  // 100 x 6553 x 6553 is 4,294,180,900, just below 2^32 = 4,294,967,296; with 6554 it is
  // 4,295,491,600. The y radii are 4783.69 and 4784.42, which both round to 4784, so the one pixel
  // looked at is the same in both cases.
  for (Case c : {Case{6553, true}, Case{6554, false}}) {
    const Pixels lit = LitBy([&] { gfx().DrawCircle(320, 175 + 4784, c.radius, 15); });
    EXPECT_EQ(lit.count({320, 175}) == 1, c.draws) << c.radius;
    if (!c.draws) {
      EXPECT_TRUE(lit.empty());
    }
    // The pen moves in the refused case too, and no error is raised, so a later line from the pen
    // starts at the same place whether or not the circle could be traced.
    EXPECT_EQ(Pen(), Pixel(320, 175 + 4784));
  }
}

TEST_F(GraphicsTest, FilledBoxReachingBelowTheScreenFillsToTheLastRow) {
  gfx().SetDisplayMode(9);
  gfx().DrawLine(Point{145, 156}, Point{600, 350}, 3, LineShape::FilledBox);
  Pixels expected;
  for (int y = 156; y <= 349; ++y)
    for (int x = 145; x <= 600; ++x) expected.insert({x, y});
  EXPECT_EQ(LitIn(3), expected);
  EXPECT_EQ(Lit().size(), expected.size());
  // Clipping affects the pixels only: the pen keeps row 350 as given, although the last row is
  // 349.
  EXPECT_EQ(Pen(), Pixel(600, 350));
}

TEST_F(GraphicsTest, FilledBoxOrdersItsCornersAndKeepsTheSecondPointAsPen) {
  gfx().SetDisplayMode(9);
  // The corners come bottom right first. The fill has to sort them to find its rows and columns,
  // but the pen must take the second point as given, not the sorted one.
  gfx().DrawLine(Point{20, 15}, Point{10, 5}, 7, LineShape::FilledBox);
  Pixels expected;
  for (int y = 5; y <= 15; ++y)
    for (int x = 10; x <= 20; ++x) expected.insert({x, y});
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(Pen(), Pixel(10, 5));
  // Through the top edge: columns are cut at the right edge, rows at the top.
  EXPECT_EQ(LitBy([&] {
              gfx().DrawLine(Point{630, -4}, Point{700, 2}, 7, LineShape::FilledBox);
            }),
            (Pixels{{630, 0}, {631, 0}, {632, 0}, {633, 0}, {634, 0}, {635, 0}, {636, 0}, {637, 0},
                    {638, 0}, {639, 0}, {630, 1}, {631, 1}, {632, 1}, {633, 1}, {634, 1}, {635, 1},
                    {636, 1}, {637, 1}, {638, 1}, {639, 1}, {630, 2}, {631, 2}, {632, 2}, {633, 2},
                    {634, 2}, {635, 2}, {636, 2}, {637, 2}, {638, 2}, {639, 2}}));
}

struct LineCase {
  const char* name;
  Pixel from, to;
  Pixels pixels;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LineTest : public GraphicsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTest, TracesTheSamePixelsInBothDirections) {
  gfx().SetDisplayMode(9);
  const LineCase& c = GetParam();
  // The pen must be at the end as given, even where clipping moved the end that is drawn. The
  // check runs inside the step because the next call moves the pen again.
  auto draw = [&](Pixel a, Pixel b) {
    return LitBy([&] {
      gfx().DrawLine(Point{double(a.first), double(a.second)},
                     Point{double(b.first), double(b.second)}, 15);
      EXPECT_EQ(Pen(), b);
    });
  };
  EXPECT_EQ(draw(c.from, c.to), c.pixels);
  // With the ends exchanged the pixels must not change. A tracer that started from whichever end
  // came first would settle its ties differently in the two directions.
  EXPECT_EQ(draw(c.to, c.from), c.pixels);
}

// Shallow has dx 8 and dy 5, and its pixels fit a D that starts at 2 x 5 - 8 = 2, gains 10 on a
// step in x alone and loses 6 on a step in both: 2, -4, 6, 0, the last being the tie at (5, 7).
// PassingOutsideTheCorner lies on x + y = -2 and so misses the screen, though neither end is
// beyond the same edge as the other; rejecting it takes more than comparing the ends.
INSTANTIATE_TEST_SUITE_P(
    Tracer, LineTest,
    ::testing::Values(
        // A tie (D = 0) steps the minor coordinate: (5, 7) is followed by (6, 8).
        LineCase{"Shallow",
                 {10, 10},
                 {2, 5},
                 {{2, 5}, {3, 6}, {4, 6}, {5, 7}, {6, 8}, {7, 8}, {8, 9}, {9, 9}, {10, 10}}},
        LineCase{"Steep", {0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        LineCase{"SteepUp", {0, 5}, {2, 0}, {{0, 5}, {0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
        LineCase{"Diagonal", {3, 3}, {6, 0}, {{3, 3}, {4, 2}, {5, 1}, {6, 0}}},
        LineCase{"Point", {7, 7}, {7, 7}, {{7, 7}}},
        LineCase{"Vertical", {4, 1}, {4, 4}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        // Clipped: the end moved onto the left edge is rounded from y = 2.5 to 2, and the
        // one moved onto the top edge from x = -0.5 to 0 (halves to even).
        LineCase{"ClippedLeft", {-5, 0}, {1, 3}, {{0, 2}, {1, 3}}},
        LineCase{"ClippedTop", {-1, -1}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        LineCase{"ClippedCorner", {-3, -3}, {1, 1}, {{0, 0}, {1, 1}}},
        LineCase{"ClippedBothEnds",
                 {-10, 349},
                 {700, 349},
                 [] {
                   Pixels row;
                   for (int x = 0; x < 640; ++x) row.insert({x, 349});
                   return row;
                 }()},
        LineCase{"WhollyOutside", {-10, -10}, {-1, 50}, {}},
        LineCase{"PassingOutsideTheCorner", {-5, 3}, {3, -5}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GraphicsTest, LineWithoutAFirstPointStartsAtThePen) {
  gfx().SetDisplayMode(9);
  gfx().DrawLine(Point{1, 1}, Point{3, 1}, 15);
  // The first line left the pen at (3, 1), so this one runs down column 3. The shared pixel (3, 1)
  // is drawn twice and counts once in the set.
  gfx().DrawLine(std::nullopt, Point{3, 3}, 15);
  EXPECT_EQ(Lit(), (Pixels{{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}}));
  EXPECT_EQ(Pen(), Pixel(3, 3));
}

struct StyleCase {
  const char* name;
  LineShape shape;
  Pixel from, to;
  uint16_t style;
  Pixels pixels;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.name;
}

class StyleTest : public GraphicsTest, public ::testing::WithParamInterface<StyleCase> {};

// The highest bit of the 16-bit pattern belongs to the first pixel traced, and the pattern repeats
// after 16 pixels. The tracer may exchange the ends, so the first pixel traced need not be the
// first point given.
TEST_P(StyleTest, PatternStartsAtTheHighBitOfEachLineFromItsLeftOrTopEnd) {
  gfx().SetDisplayMode(9);
  const StyleCase& c = GetParam();
  gfx().DrawLine(Point{double(c.from.first), double(c.from.second)},
                 Point{double(c.to.first), double(c.to.second)}, 15, c.shape, c.style);
  EXPECT_EQ(Lit(), c.pixels);
}

// 0xF0F0 is four pixels on and four off, twice, and begins again at x = 16. 0xC000 on a line given
// from 19 to 0 lights 0, 1, 16 and 17; counted from the given start it would light 19, 18, 3 and
// 2. In the box outline the vertical sides count from the bottom: 0x8000 lights (20, 20) and, 16
// pixels further up, (20, 4).
INSTANTIATE_TEST_SUITE_P(
    Style, StyleTest,
    ::testing::Values(
        StyleCase{"Dashes",
                  LineShape::Line,
                  {0, 0},
                  {19, 0},
                  0xF0F0,
                  [] {
                    Pixels p;
                    for (int x : {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19}) p.insert({x, 0});
                    return p;
                  }()},
        StyleCase{"RightToLeftIsTracedLeftToRight",
                  LineShape::Line,
                  {19, 0},
                  {0, 0},
                  0xC000,
                  {{0, 0}, {1, 0}, {16, 0}, {17, 0}}},
        // Equal x swaps the ends, so a line drawn upwards starts at its upper end.
        StyleCase{"VerticalUpwards", LineShape::Line, {5, 20}, {5, 0}, 0x8000, {{5, 0}, {5, 16}}},
        // Top, right, bottom, left; each side starts the pattern afresh.
        StyleCase{"BoxOutline",
                  LineShape::Box,
                  {0, 0},
                  {20, 20},
                  0x8000,
                  {{0, 0}, {16, 0}, {20, 4}, {20, 20}, {0, 20}, {16, 20}, {0, 4}}},
        StyleCase{"SolidBox",
                  LineShape::Box,
                  {2, 2},
                  {4, 4},
                  0xFFFF,
                  {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GraphicsTest, ColourIsReducedToTheModesHighestColour) {
  struct Case {
    const char* name;
    int mode;
    std::optional<int> colour;
    // Colour 0 is left out when this is collected, so an empty set means that the step drew in
    // colour 0.
    std::set<int> drawn;  // the colours on the screen afterwards
  };
  // The low bits are kept, the number is not cut to the maximum: in mode 2 colour 7 becomes 1 but
  // colour 2 becomes 0, and in mode 9 colour 23 becomes 23 - 16 = 7.
  const Case cases[] = {{"Mode2Colour7", 2, 7, {1}},
                        {"Mode2Colour2", 2, 2, {}},
                        {"Mode9Colour23", 9, 23, {7}},
                        {"Mode9Default", 9, std::nullopt, {15}}};
  for (const Case& c : cases) {
    gfx().SetDisplayMode(c.mode);
    // Each shape takes the colour through its own call, so each is checked. The fill starts on a
    // cleared screen without a border and spreads over all of it.
    const std::pair<const char*, std::function<void()>> draws[] = {
        {"circle", [&] { gfx().DrawCircle(50, 50, 10, c.colour); }},
        {"line",
         [&] {
           gfx().DrawLine(Point{0, 0}, Point{20, 10}, c.colour);
         }},
        {"box",
         [&] {
           gfx().DrawLine(Point{0, 0}, Point{20, 10}, c.colour, LineShape::Box);
         }},
        {"filled box",
         [&] {
           gfx().DrawLine(Point{0, 0}, Point{20, 10}, c.colour, LineShape::FilledBox);
         }},
        {"fill", [&] { gfx().FloodFill(30, 30, c.colour, 1); }},
    };
    for (const auto& [what, draw] : draws) {
      m.pc.video.fillPixels(0);
      draw();
      std::set<int> colours;
      for (int y = 0; y < m.pc.video.height(); ++y)
        for (int x = 0; x < m.pc.video.width(); ++x)
          if (m.pc.video.pixel(x, y) != 0) colours.insert(m.pc.video.pixel(x, y));
      EXPECT_EQ(colours, c.drawn) << c.name << " " << what;
    }
  }
}

TEST_F(GraphicsTest, PenFollowsTheRoundedPointOfEachOperation) {
  gfx().SetDisplayMode(9);
  struct Case {
    const char* name;
    std::function<void()> draw;
    Pixel pen;
  };
  // Halves round to the even neighbour: 2.5 gives 2 but 3.5 gives 4, -2.5 gives -2 and -0.5 gives
  // 0. Always rounding halves up would put the first pen at (3, 4).
  const Case cases[] = {
      {"CircleCentre", [&] { gfx().DrawCircle(2.5, 3.5, 1); }, {2, 4}},
      {"CircleNegativeHalf", [&] { gfx().DrawCircle(-2.5, -0.5, 1); }, {-2, 0}},
      {"LineSecondPoint",
       [&] {
         gfx().DrawLine(Point{0, 0}, Point{10.5, 11.5});
       },
       {10, 12}},
      {"BoxOffScreen",
       [&] {
         gfx().DrawLine(Point{0, 0}, Point{-100, 900}, 1, LineShape::Box);
       },
       {-100, 900}},
      {"FillSeedOffScreen", [&] { gfx().FloodFill(-5, 400); }, {-5, 400}},
      {"FillSeed", [&] { gfx().FloodFill(100.5, 101.5); }, {100, 102}},
  };
  for (const Case& c : cases) {
    m.pc.video.fillPixels(0);
    // A shape or seed off the screen is no error, and the pen still goes to its point.
    EXPECT_EQ(RaisedError(m.rt, c.draw), std::nullopt) << c.name;
    EXPECT_EQ(Pen(), c.pen) << c.name;
  }
}

TEST_F(GraphicsTest, CoordinateBeyondSixteenBitsIsAnOverflowAndLeavesThePen) {
  gfx().SetDisplayMode(9);
  // Puts the pen at a known point, so that the check after the two failing calls can tell whether
  // they moved it.
  gfx().DrawLine(Point{0, 0}, Point{5, 6});
  // 32767.5 rounds to 32768, one more than a signed 16-bit number holds. The range is thus tested
  // after rounding.
  EXPECT_EQ(RaisedError(m.rt, [&] { gfx().DrawLine(Point{0, 0}, Point{32767.5, 0}); }), 6);
  EXPECT_EQ(RaisedError(m.rt, [&] { gfx().DrawCircle(-32769, 0, 3); }), 6);
  EXPECT_EQ(Pen(), Pixel(5, 6));
  // The two limits themselves are accepted, although the line ends far outside the screen.
  EXPECT_EQ(RaisedError(m.rt,
                        [&] {
                          gfx().DrawLine(std::nullopt, Point{-32768, 32767});
                        }),
            std::nullopt);
  EXPECT_EQ(Pen(), Pixel(-32768, 32767));
}

// A triangle of two 45-degree sides and a horizontal base: apex (120, 80), base y = 100 from
// x = 100 to 140. Row y inside it runs from 201 - y to y + 39.
class FillTest : public GraphicsTest {
 protected:
  void DrawTriangle(int colour) {
    gfx().DrawLine(Point{100, 100}, Point{120, 80}, colour);
    gfx().DrawLine(Point{120, 80}, Point{140, 100}, colour);
    gfx().DrawLine(Point{100, 100}, Point{140, 100}, colour);
  }
  // The outline is at 200 - y and y + 40, and the inside begins one pixel further in. Row 81 is
  // the single pixel 120 and row 99 runs from 102 to 138; the apex row and the base row have no
  // inside.
  static Pixels Inside() {
    Pixels inside;
    for (int y = 81; y <= 99; ++y)
      for (int x = 201 - y; x <= y + 39; ++x) inside.insert({x, y});
    return inside;
  }
};

TEST_F(FillTest, FillInsideDiagonalOutlineStaysInside) {
  gfx().SetDisplayMode(9);
  DrawTriangle(15);
  const Pixels outline = Lit();
  // The left side has 21 pixels, the right side 21 of which the apex is already counted, and the
  // base 41 of which two are the corners: 80 in all.
  ASSERT_EQ(outline.size(), 21u + 20u + 41u - 2u);
  // The pixels of the slanted sides touch only at their corners. A fill that also spread
  // diagonally would slip between them and paint the whole screen.
  EXPECT_EQ(RaisedError(m.rt, [&] { gfx().FloodFill(120, 95, 15, 15); }), std::nullopt);
  Pixels expected = outline;
  expected.merge(Inside());
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(LitIn(15), expected);
  EXPECT_EQ(Pen(), Pixel(120, 95));
}

TEST_F(FillTest, FillInADifferentColourLeavesTheOutline) {
  gfx().SetDisplayMode(9);
  DrawTriangle(15);
  const Pixels outline = Lit();
  gfx().FloodFill(110, 98, 4, 15);
  EXPECT_EQ(LitIn(15), outline);
  EXPECT_EQ(LitIn(4), Inside());
  // The sizes add up only if nothing outside the triangle was painted in some third colour.
  EXPECT_EQ(Lit().size(), outline.size() + Inside().size());
}

TEST_F(FillTest, FillDefaultsToTheConsoleForegroundForBothColours) {
  gfx().SetDisplayMode(9);
  DrawTriangle(5);
  const Pixels outline = Lit();
  // The outline has colour 5 as well. If the border defaulted to any other colour, the fill would
  // not stop at it and would run over the screen.
  m.rt.console.SetColours(5, std::nullopt);
  ASSERT_EQ(m.rt.console.state().foreground, 5);
  gfx().FloodFill(120, 90);
  Pixels expected = outline;
  expected.merge(Inside());
  EXPECT_EQ(LitIn(5), expected);
  EXPECT_EQ(Lit(), expected);
}

TEST_F(FillTest, SeedOnTheBorderOrOffTheScreenPaintsNothing) {
  gfx().SetDisplayMode(9);
  DrawTriangle(15);
  const Pixels outline = Lit();
  struct Seed {
    double x, y;
  };
  // The apex, a point of the base, and three seeds one step beyond the left, right and bottom
  // edges. They paint nothing, yet the pen still moves to each.
  for (Seed s : {Seed{120, 80}, Seed{110, 100}, Seed{-1, 90}, Seed{640, 10}, Seed{10, 350}}) {
    EXPECT_EQ(RaisedError(m.rt, [&] { gfx().FloodFill(s.x, s.y, 15, 15); }), std::nullopt);
    EXPECT_EQ(Lit(), outline) << s.x << "," << s.y;
    EXPECT_EQ(Pen(), Pixel(int(s.x), int(s.y)));
  }
}

TEST_F(FillTest, FillStopsAtTheScreensEdge) {
  gfx().SetDisplayMode(2);
  gfx().DrawLine(Point{0, 10}, Point{639, 10}, 1);
  // Only the line on row 10 is a border here; at the top and the sides the fill has nothing but
  // the screen's limits to stop it. Row 10 is in the expected set because the line is lit itself.
  gfx().FloodFill(300, 5, 1, 1);
  Pixels expected;
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x < 640; ++x) expected.insert({x, y});
  EXPECT_EQ(Lit(), expected);
}

// A comb: rows 101 to 109 between full-width border lines at 100 and 110, with teeth every
// ten columns from row 100 down to 105. Above row 106 every gap is a run of its own.
class CombFillTest : public GraphicsTest {
 protected:
  void DrawComb() {
    gfx().SetDisplayMode(9);
    gfx().DrawLine(Point{0, 100}, Point{639, 100}, 15);
    gfx().DrawLine(Point{0, 110}, Point{639, 110}, 15);
    // The teeth stand at x = 10, 20 and so on to 630, which makes 63 teeth and 64 gaps.
    for (int x = 10; x < 640; x += 10)
      gfx().DrawLine(Point{double(x), 100}, Point{double(x), 105}, 15);
  }
  int PaintedInRow(int y) {
    int n = 0;
    for (int x = 0; x < 640; ++x) n += m.pc.video.pixel(x, y) == 4;
    return n;
  }
};

TEST_F(CombFillTest, CompletesWithTheDefaultList) {
  DrawComb();
  EXPECT_EQ(RaisedError(m.rt, [&] { gfx().FloodFill(5, 108, 4, 15); }), std::nullopt);
  for (int y = 106; y <= 109; ++y) EXPECT_EQ(PaintedInRow(y), 640) << y;
  // In the rows of the teeth, 63 of the 640 pixels are border, so 577 are left to paint. Reaching
  // this number takes a separate run for each of the 64 gaps.
  for (int y = 101; y <= 105; ++y) EXPECT_EQ(PaintedInRow(y), 640 - 63) << y;
}

TEST_F(CombFillTest, OverflowOfTheRunListFinishesTheWaitingRunsThenRaisesSeven) {
  DrawComb();
  gfx().setPendingRunLimit(1);
  EXPECT_EQ(RaisedError(m.rt, [&] { gfx().FloodFill(5, 108, 4, 15); }), 7);
  // The seed's run is painted; the run below it did not fit and was dropped; the run above,
  // already waiting, was still done, and the one above that.
  EXPECT_EQ(PaintedInRow(108), 640);
  EXPECT_EQ(PaintedInRow(109), 0);
  EXPECT_EQ(PaintedInRow(107), 640);
  EXPECT_EQ(PaintedInRow(106), 640);
  // Above row 106 lie 64 separate gaps, and with room for a single waiting run not all of them can
  // be kept. The row is therefore painted in part.
  EXPECT_GT(PaintedInRow(105), 0);
  EXPECT_LT(PaintedInRow(105), 640 - 63);
  // The pen has moved to the seed although the fill ended in an error.
  EXPECT_EQ(Pen(), Pixel(5, 108));
}

TEST_F(GraphicsTest, EveryDrawingOperationInModeZeroRaisesFiveAndLeavesThePen) {
  gfx().SetDisplayMode(0);
  // A position that none of the cases below uses, so any move of the pen shows.
  gfx().MovePen(12, 34);
  struct Case {
    const char* name;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"Circle", [&] { gfx().DrawCircle(5, 21, 5, 7); }},
      {"Line",
       [&] {
         gfx().DrawLine(Point{1, 2}, Point{3, 4});
       }},
      {"LineFromPen",
       [&] {
         gfx().DrawLine(std::nullopt, Point{3, 4});
       }},
      {"Box",
       [&] {
         gfx().DrawLine(Point{1, 2}, Point{3, 4}, 7, LineShape::Box);
       }},
      {"FilledBox",
       [&] {
         gfx().DrawLine(Point{1, 2}, Point{3, 4}, 7, LineShape::FilledBox);
       }},
      {"Fill", [&] { gfx().FloodFill(1, 2, 7, 7); }},
      {"Macro", [&] { m.rt.macro.DrawMacro("BM150,150"); }},
      {"EmptyMacro", [&] { m.rt.macro.DrawMacro(""); }},
  };
  // A copy of the text cells from before the calls; the comparison at the end shows that a refused
  // operation wrote nothing on the text screen.
  const auto before = m.pc.video.frame(false).cells;
  for (const Case& c : cases) {
    EXPECT_EQ(RaisedError(m.rt, c.draw), 5) << c.name;
    EXPECT_EQ(Pen(), Pixel(12, 34)) << c.name;
  }
  EXPECT_EQ(m.pc.video.frame(false).cells, before);
}

}  // namespace
