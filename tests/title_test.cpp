// The title screen as the program draws it on the first pass, seen at the menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontends/headless/headless.h"
#include "frontends/headless/screen.h"
#include "program/program.h"
#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;
using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

// These are the values the frame's pixels hold. The blue ground is 0, so the tests below find
// whatever was drawn by looking for pixels that differ from kBlue.
constexpr int kBlue = 0, kGrey = 7, kCyan = 3, kWhite = 15;

// Runs the program until it waits at the menu of the first pass: one key for each notice.
host::Frame FirstPassAtTheMenu(int mode) {
  testsupport::Workspace ws;
  ws.SetMode(mode);
  testsupport::ProcessSetting setting(ws.work(), DIRCMD_PATH);
  host::HeadlessMachine pc;
  pc.script("nnn");
  // The three keys go to the notices, so none is left at the menu and the run has to end as
  // halted. The expectations do not stop the function: a frame comes back even when they fail.
  const program::RunResult result = program::RunDirectoryManager(pc.machine());
  EXPECT_TRUE(result.halted);
  EXPECT_EQ(result.errorReport, "");
  return pc.video.frame(false);
}

// The program runs once for the whole suite; the tests share the resulting frame and only read it.
// At and HasText take pixel positions from 0 in a frame 640 pixels wide with text cells of 8 by
// 14, while Row takes a text row counted from 1.
class TitleMode9Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { frame_ = new host::Frame(FirstPassAtTheMenu(9)); }
  static void TearDownTestSuite() {
    delete frame_;
    frame_ = nullptr;
  }

  // Pixels lie row by row, so (3, 17) is entry 17 * 640 + 3 = 10883. The range is not checked
  // here: an x beyond 639 would read from the next row.
  static int At(int x, int y) { return frame_->pixels[static_cast<std::size_t>(y) * 640 + x]; }
  static bool HasText(int x, int y) {
    // The answer is the same for a whole cell: (150, 150) falls in cell 10 * 80 + 18 = 818.
    return frame_->glyphs[static_cast<std::size_t>(y / 14) * 80 + x / 8].hasText;
  }
  // Row(10) is entry 9 and covers y 126 to 139. Columns in the string still count from 0, so
  // character 50 starts at x = 400.
  static std::string Row(int row) { return host::ScreenLines(*frame_)[row - 1]; }

  // The mountain's outline, from the foot at (150, 150) over every corner to (534, 150).
  static int OutlineY(int x) {
    // The x values must rise from corner to corner, because the search below takes the first
    // segment that spans x.
    static const std::vector<Pixel> chain = {
        {150, 150}, {166, 134}, {174, 134}, {186, 122}, {190, 122}, {198, 114}, {202, 118},
        {210, 118}, {222, 130}, {226, 130}, {238, 142}, {258, 122}, {274, 122}, {298, 98},
        {310, 98},  {338, 70},  {362, 94},  {370, 94},  {402, 126}, {406, 126}, {422, 142},
        {438, 126}, {446, 126}, {458, 114}, {462, 114}, {470, 106}, {474, 110}, {482, 110},
        {494, 122}, {506, 122}, {534, 150}};
    for (std::size_t i = 1; i < chain.size(); ++i) {
      const auto [x0, y0] = chain[i - 1];
      const auto [x1, y1] = chain[i];
      // Every segment is level or changes by one pixel per column, so the division leaves no
      // remainder: x = 160 on the first segment gives 150 + (134 - 150) * 10 / 16 = 140.
      if (x >= x0 && x <= x1) return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    return -1;
  }

  static host::Frame* frame_;
};

host::Frame* TitleMode9Test::frame_ = nullptr;

TEST_F(TitleMode9Test, CreditsStandAsTextAndTheMenuFollows) {
  EXPECT_EQ(Row(4).substr(31, 22), "A DIRECTORY MANAGER BY");
  EXPECT_EQ(Row(9).substr(55, 13), "VEXO Software");
  // The row is compared whole, 50 + 26 + 4 = 80 characters, so nothing else may stand on it.
  EXPECT_EQ(Row(10), std::string(50, ' ') + "Vast Exact Orderly Filings" + std::string(4, ' '));
  EXPECT_EQ(Row(13).substr(29, 28), "  1. MAKE/CHANGE DIRECTORY  ");
  EXPECT_EQ(Row(2), std::string(80, ' '));  // no "(C)" text in this mode
  // The name in capitals belongs to mode 2, where TitleMode2 looks for it.
  for (int row = 1; row <= 25; ++row) EXPECT_THAT(Row(row), Not(HasSubstr("VEXO SOFTWARE")));
}

TEST_F(TitleMode9Test, CircledLetterCIsGrey) {
  const Pixels expected = {// the circle
                           {3, 17},
                           {4, 17},
                           {5, 17},
                           {6, 17},
                           {7, 17},
                           {2, 18},
                           {8, 18},
                           {1, 19},
                           {9, 19},
                           {0, 20},
                           {10, 20},
                           {0, 21},
                           {10, 21},
                           {0, 22},
                           {10, 22},
                           {1, 23},
                           {9, 23},
                           {2, 24},
                           {8, 24},
                           {3, 25},
                           {4, 25},
                           {5, 25},
                           {6, 25},
                           {7, 25},
                           // the letter
                           {6, 20},
                           {5, 19},
                           {4, 19},
                           {3, 20},
                           {3, 21},
                           {3, 22},
                           {4, 23},
                           {5, 23},
                           {6, 22}};
  Pixels lit;
  // The area is the top left corner, four text rows by five columns. Comparing sets reports stray
  // pixels as well as missing ones; the sets hold positions only, so the colour is checked on the
  // way.
  for (int y = 0; y < 56; ++y)
    for (int x = 0; x < 40; ++x)
      if (At(x, y) != kBlue) {
        lit.insert({x, y});
        EXPECT_EQ(At(x, y), kGrey) << x << "," << y;
      }
  EXPECT_EQ(lit, expected);
}

TEST_F(TitleMode9Test, MountainIsSolidWhiteUpToItsOutline) {
  // Everything between the outline and the foot is white, everything above it blue, except
  // where text cells were written over the mountain afterwards.
  int wrongInside = 0, wrongAbove = 0;
  // The loops visit over 40,000 pixels, so mistakes are counted and only the first is described.
  // Both messages below share that one position, whichever kind it was.
  std::ostringstream first;
  for (int x = 100; x < 544; ++x) {
    const int top = OutlineY(x);
    for (int y = 56; y <= 150; ++y) {
      if (HasText(x, y)) continue;
      // At x = 338 the outline is at 70, so y = 69 must be blue and y = 70 white. Columns outside
      // 150 to 534 have top = -1 and must be blue all the way down.
      const bool inside = top >= 0 && y >= top;
      const int want = inside ? kWhite : kBlue;
      if (At(x, y) != want) {
        (inside ? wrongInside : wrongAbove)++;
        if (first.str().empty()) first << "first at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(wrongInside, 0) << first.str();
  EXPECT_EQ(wrongAbove, 0) << first.str();
}

TEST_F(TitleMode9Test, OutlinePassesThroughItsCorners) {
  struct Corner {
    int x, y;
    bool underText;
  };
  // underText marks corners whose cell was written as text. A written blank counts too: (166, 134)
  // lies in row 10, left of the slogan, where the row holds only spaces.
  const Corner corners[] = {
      {150, 150, false}, {166, 134, true},  {174, 134, true},  {186, 122, false}, {190, 122, false},
      {198, 114, false}, {202, 118, false}, {210, 118, false}, {222, 130, true},  {226, 130, true},
      {238, 142, false}, {258, 122, false}, {274, 122, false}, {298, 98, false},  {310, 98, false},
      {338, 70, false},  {362, 94, false},  {370, 94, false},  {402, 126, true},  {406, 126, true},
      {422, 142, false}, {438, 126, true},  {446, 126, true},  {458, 114, true},  {462, 114, true},
      {470, 106, false}, {474, 110, false}, {482, 110, false}, {494, 122, true},  {506, 122, true},
      {534, 150, false}};
  for (const Corner& c : corners) {
    EXPECT_EQ(HasText(c.x, c.y), c.underText) << c.x << "," << c.y;
    // The text cell has replaced the corner's pixels, so there is no outline left to look at.
    if (c.underText) continue;
    EXPECT_EQ(At(c.x, c.y), kWhite) << c.x << "," << c.y;
    // A blue pixel directly above fixes the height exactly; white alone would also pass inside the
    // mountain.
    EXPECT_EQ(At(c.x, c.y - 1), kBlue) << "above " << c.x << "," << c.y;
  }
  EXPECT_EQ(At(149, 150), kBlue);
  EXPECT_EQ(At(535, 150), kBlue);
}

TEST_F(TitleMode9Test, SloganLineCutsABlueBandThroughTheMountain) {
  for (int y = 126; y <= 139; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_NE(At(x, y), kWhite) << x << "," << y;
      // The slogan's 26 characters take x 400 to 400 + 26 * 8 - 1 = 607. Only there may letter
      // pixels appear.
      if (x < 400 || x > 607) {
        ASSERT_EQ(At(x, y), kBlue) << x << "," << y;
      }
    }
  }
  const std::string slogan = "Vast Exact Orderly Filings";
  for (std::size_t i = 0; i < slogan.size(); ++i) {
    int grey = 0;
    for (int y = 126; y <= 139; ++y)
      for (int x = 400 + 8 * int(i); x < 408 + 8 * int(i); ++x) grey += At(x, y) == kGrey;
    // Each character's cell must hold some grey exactly when the character is not a blank: i = 4
    // is the gap after "Vast", so x 432 to 439 must have none.
    EXPECT_EQ(grey > 0, slogan[i] != ' ') << "column " << 51 + i;
  }
  // The mountain goes on below the band.
  EXPECT_EQ(At(300, 140), kWhite);
  // At x = 300 the outline is at y = 98, so white at 125 and 140 bounds the band to the 14 lines
  // between them.
  EXPECT_EQ(At(300, 125), kWhite);
}

TEST_F(TitleMode9Test, CompanyNameCellsReplaceThePeaksBehindThem) {
  // This is the cell area of the 13 characters at column 55 in row 9: x from 55 * 8 = 440 to 543.
  // The outline reaches up to y = 106 at x = 470, so white would show here if the cells had not
  // replaced it.
  for (int y = 112; y <= 125; ++y)
    for (int x = 440; x <= 543; ++x) ASSERT_NE(At(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(At(470, 111), kWhite);  // the peak goes on above the cells
  EXPECT_EQ(At(500, 126), kBlue);   // and below them lies the band
}

TEST_F(TitleMode9Test, TradeMarkLettersStandRightOfTheCompanyName) {
  const Pixels expected = {// T
                           {544, 110},
                           {545, 110},
                           {546, 110},
                           {545, 111},
                           {545, 112},
                           {545, 113},
                           // M
                           {550, 110},
                           {550, 111},
                           {550, 112},
                           {550, 113},
                           {551, 111},
                           {552, 112},
                           {553, 113},
                           {554, 112},
                           {555, 111},
                           {556, 110},
                           {556, 111},
                           {556, 112},
                           {556, 113}};
  Pixels lit;
  // The scan starts just right of the company name and spans rows 8 and 9, as the letters straddle
  // their border at y = 112. The mountain ends at x = 534, so it adds no pixels here.
  for (int y = 98; y <= 125; ++y)
    for (int x = 544; x < 640; ++x)
      if (At(x, y) != kBlue) {
        lit.insert({x, y});
        EXPECT_EQ(At(x, y), kGrey) << x << "," << y;
      }
  EXPECT_EQ(lit, expected);
}

TEST_F(TitleMode9Test, GreyBoxShowsAsStripsOfTenAndFivePixelsBesideTheCyanPanel) {
  struct Area {
    const char* name;
    int x0, y0, x1, y1;
    int colour;
  };
  // Corners are inclusive. The two small blue areas show where the grey ends, at x = 590 and y =
  // 345, short of the cyan panel's 600 and 349.
  const Area areas[] = {
      {"grey left strip", 135, 151, 144, 345, kGrey},
      {"grey top strip", 135, 151, 590, 155, kGrey},
      {"right of the grey top strip", 591, 151, 600, 155, kBlue},
      {"below the grey left strip", 135, 346, 144, 349, kBlue},
      {"cyan panel", 145, 156, 600, 349, kCyan},
      {"left of the panel", 0, 151, 134, 349, kBlue},
      {"right of the panel", 601, 151, 639, 349, kBlue},
      {"between foot and panel", 0, 150, 149, 150, kBlue},
  };
  for (const Area& a : areas) {
    int wrong = 0;
    for (int y = a.y0; y <= a.y1; ++y)
      for (int x = a.x0; x <= a.x1; ++x) wrong += !HasText(x, y) && At(x, y) != a.colour;
    EXPECT_EQ(wrong, 0) << a.name;
  }
}

// The reference picture was made with
//   dirmgr-script --keys <"nnn"> --png tests/data/title_mode9.png
// in a directory holding CONFIG.DTA with 9 and the three notice files, and looked at.
TEST(TitlePicture, FirstPassInModeNineMatchesTheReferencePixelForPixel) {
  testsupport::Workspace ws;
  ws.SetMode(9);
  const fs::path png = ws.out() / "title.png";
  const testsupport::ScriptRun run = testsupport::RunScript(
      ws, "nnn", testsupport::ScriptOptions().WithArgs({"--png", png.string()}));
  ASSERT_EQ(run.status, 0) << run.err;
  std::string error;
  const std::optional<host::Image> got = host::ReadPng(png.string(), &error);
  ASSERT_TRUE(got) << error;
  const std::optional<host::Image> want =
      host::ReadPng(std::string(TEST_DATA_DIR) + "/title_mode9.png", &error);
  ASSERT_TRUE(want) << error;
  // The loops below run over the reference's size and read both pictures at the same positions, so
  // the sizes must agree first.
  ASSERT_EQ(got->width, want->width);
  ASSERT_EQ(got->height, want->height);
  int differing = 0;
  std::ostringstream first;
  for (int y = 0; y < want->height; ++y)
    for (int x = 0; x < want->width; ++x)
      if (!(got->at(x, y) == want->at(x, y))) {
        if (differing++ == 0) first << "first at " << x << "," << y;
      }
  EXPECT_EQ(differing, 0) << first.str();
}

TEST(TitleMode2, ShowsOnlyText) {
  const host::Frame frame = FirstPassAtTheMenu(2);
  // The cell height of 8 used below fits this mode, so another mode ends the test here.
  ASSERT_EQ(frame.mode, 2);
  int drawn = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      drawn += frame.pixels[static_cast<std::size_t>(y) * 640 + x] != 0 &&
               !frame.glyphs[static_cast<std::size_t>(y / 8) * 80 + x / 8].hasText;
  EXPECT_EQ(drawn, 0);
  const std::vector<std::string> lines = host::ScreenLines(frame);
  EXPECT_EQ(lines[1].substr(0, 3), "(C)");
  // Here the trade mark is text in the row, whereas mode 9 draws it in pixels. These indexes count
  // rows from 0, so this is row 9.
  EXPECT_EQ(lines[8].substr(35, 17), "VEXO SOFTWARE  TM");
  EXPECT_EQ(lines[9].substr(30, 26), "Vast Exact Orderly Filings");
}

}  // namespace
