/*
 * Drives SetDisplayMode on a headless machine and checks what it leaves in the graphics state, the
 * console, the macro state and the video. Accepted modes, refused modes, real switches and setting
 * the mode already in force are tested apart, because each touches a different share of that
 * state. Each test builds its own HeadlessRuntime, or one per table row, so nothing carries over.
 * Where a reset is checked, other values are put in place first, so that a call that did nothing
 * would fail.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "runtime/graphics.h"
#include "tests/support/headless_runtime.h"

namespace {

using host::Adapter;
using testsupport::HeadlessRuntime;
using testsupport::Padded;
using testsupport::RaisedError;

// The bit pattern is compared because EXPECT_FLOAT_EQ accepts values up to 4 units in the last
// place apart: 5.0f / 12.0f is 0x3ED55555, and the table wants exactly 0x3ED55556.
uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

TEST(SetDisplayMode, LoadsTheModeTable) {
  struct Case {
    Adapter adapter;
    int mode;
    // One number expected in three places after the call: the graphics state, the console
    // foreground and the macro colour.
    int highest;
    uint32_t aspect, inverse;
    int width, height;
  };
  const Case cases[] = {
      {Adapter::Vga, 2, 1, 0x3ED55556, 0x4019999A, 640, 200},
      {Adapter::Cga, 2, 1, 0x3ED55556, 0x4019999A, 640, 200},
      {Adapter::Vga, 9, 15, 0x3F3AE148, 0x3FAF5C28, 640, 350},
      {Adapter::Ega, 9, 15, 0x3F3AE148, 0x3FAF5C28, 640, 350},
      {Adapter::Ega64k, 9, 3, 0x3F3AE148, 0x3FAF5C28, 640, 350},
      {Adapter::Mono, 0, 15, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " adapter " << int(c.adapter));
    HeadlessRuntime m(c.adapter);
    // Colour 0 is no row's highest colour, so the macro colour checked below can only come from
    // SetDisplayMode.
    m.rt.macro.SetColour(0);
    m.rt.graphics.SetDisplayMode(c.mode);
    const rt::GraphicsState& g = m.rt.graphics.state();
    EXPECT_EQ(g.mode, c.mode);
    EXPECT_EQ(m.pc.video.mode(), c.mode);
    EXPECT_EQ(g.highestColour, c.highest);
    EXPECT_EQ(Bits(g.aspect), c.aspect);
    EXPECT_EQ(Bits(g.inverseAspect), c.inverse);
    EXPECT_EQ(g.clip.left, 0);
    EXPECT_EQ(g.clip.top, 0);
    // The clip is inclusive and the pen starts in the middle: 640 by 350 gives right 639, bottom
    // 349 and pen (320, 175). The text mode row has size 0 by 0, hence right and bottom -1 and pen
    // (0, 0).
    EXPECT_EQ(g.clip.right, c.width - 1);
    EXPECT_EQ(g.clip.bottom, c.height - 1);
    EXPECT_EQ(g.penX, c.width / 2);
    EXPECT_EQ(g.penY, c.height / 2);
    EXPECT_EQ(m.rt.console.state().foreground, c.highest);
    EXPECT_EQ(m.rt.macro.state().colour, c.highest);
    EXPECT_FALSE(m.pc.video.cursor().visible);
  }
}

TEST(SetDisplayMode, StoredAspectConstantsAreTheNamedValues) {
  HeadlessRuntime m;
  m.rt.graphics.SetDisplayMode(9);
  EXPECT_FLOAT_EQ(m.rt.graphics.state().aspect, 0.73f);
  // The tolerant check above is followed by an exact one: widening 0.73f to double gives
  // 0.7300000190734863.
  EXPECT_EQ(static_cast<double>(m.rt.graphics.state().aspect), 0.7300000190734863);
  m.rt.graphics.SetDisplayMode(2);
  EXPECT_GT(m.rt.graphics.state().aspect, 5.0f / 12.0f);  // one step above
  EXPECT_FLOAT_EQ(m.rt.graphics.state().inverseAspect, 2.4f);
}

TEST(SetDisplayMode, RefusalsChangeNothing) {
  struct Case {
    Adapter adapter;
    int mode;
  };
  // Refusal depends on adapter and mode together: modes 9 and 2 appear here only with adapters
  // that cannot show them, the other modes with Vga.
  const Case cases[] = {
      {Adapter::Cga, 9},  {Adapter::Mono, 2}, {Adapter::Mono, 9}, {Adapter::Vga, 4},
      {Adapter::Vga, 3},  {Adapter::Vga, 6},  {Adapter::Vga, 13}, {Adapter::Vga, 1000},
      {Adapter::Vga, -1}, {Adapter::Vga, 1},  {Adapter::Vga, 7},  {Adapter::Vga, 8},
      {Adapter::Vga, 10}, {Adapter::Vga, 11}, {Adapter::Vga, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " adapter " << int(c.adapter));
    HeadlessRuntime m(c.adapter);
    m.rt.console.SetColours(14, 1);
    m.rt.console.SetCursor(5, 7);
    m.rt.console.PrintText("kept");
    // Makes the foreground (4) differ from the attribute, which stays 0x1E (1 * 16 + 14), so each
    // can be seen to survive by itself.
    m.rt.console.DisplayModeSet(false, 4);  // the text mode set again, drawing in colour 4
    m.rt.macro.SetColour(2);
    m.rt.graphics.MovePen(11, m.rt.graphics.state().penY);
    const host::Frame before = m.pc.video.frame(false);
    const rt::GraphicsState g = m.rt.graphics.state();

    // The lambda delays the call, so that RaisedError can run it and hand back the error number.
    EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.graphics.SetDisplayMode(c.mode); }), 5);

    const host::Frame after = m.pc.video.frame(false);
    EXPECT_EQ(after.mode, 0);
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.cursor, before.cursor);
    EXPECT_EQ(m.rt.graphics.state().mode, g.mode);
    EXPECT_EQ(m.rt.graphics.state().highestColour, g.highestColour);
    EXPECT_EQ(m.rt.graphics.state().penX, 11);
    EXPECT_EQ(m.rt.console.state().attribute, 0x1E);
    EXPECT_EQ(m.rt.console.state().foreground, 4);
    EXPECT_EQ(m.rt.macro.state().colour, 2);
    // "kept" moved the cursor from column 7 to column 11.
    EXPECT_EQ(m.Cursor(), std::make_pair(5, 11));
  }
}

TEST(SetDisplayMode, RefusedModeNineOnCgaKeepsTheGraphicsPicture) {
  HeadlessRuntime m(Adapter::Cga);
  m.rt.graphics.SetDisplayMode(2);
  m.rt.console.PrintText("picture");
  // Pixel row 150 lies well below the first text row, so the dot and the text can be checked
  // independently.
  m.pc.video.setPixel(100, 150, 1);
  EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.graphics.SetDisplayMode(9); }), 5);
  EXPECT_EQ(m.pc.video.mode(), 2);
  EXPECT_EQ(m.pc.video.pixel(100, 150), 1);
  EXPECT_EQ(m.Row(1), Padded("picture"));
  EXPECT_EQ(m.rt.graphics.state().highestColour, 1);
}

TEST(SetDisplayMode, SwitchingClearsAndResetsTheConsole) {
  struct Step {
    int mode;
    int cellHeight;
  };
  HeadlessRuntime m;
  // The order matters, as each step starts from the mode the last one left: text to 9, back, to 9
  // again, straight to 2, and back to text.
  for (const Step& s : {Step{9, 14}, Step{0, 14}, Step{9, 14}, Step{2, 8}, Step{0, 14}}) {
    SCOPED_TRACE(s.mode);
    // Tests the mode still in force from the step before, so the colours are left alone only in
    // the last step, which starts in mode 2.
    if (m.pc.video.mode() != 2) m.rt.console.SetColours(7, 1);
    m.rt.console.SetCursor(12, 40);
    m.rt.console.PrintText("left over");
    m.rt.graphics.SetDisplayMode(s.mode);
    EXPECT_EQ(m.pc.video.cellHeight(), s.cellHeight);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(m.Row(r), Padded("")) << r;
    EXPECT_EQ(m.pc.video.palette(), host::kDefaultPalette);
    EXPECT_EQ(m.pc.video.border(), 0);
    EXPECT_EQ(m.rt.console.state().attribute, 7);
    EXPECT_EQ(m.Cursor(), std::make_pair(1, 1));
    EXPECT_EQ(m.pc.video.cursor().row, 0);
    EXPECT_EQ(m.pc.video.cursor().col, 0);
    const host::Frame f = m.pc.video.frame(false);
    // ASSERT stops at the first wrong pixel, where EXPECT would report each one.
    for (uint8_t p : f.pixels) ASSERT_EQ(p, 0);
    if (s.mode == 0) {
      for (const host::Cell& cell : f.cells) ASSERT_EQ(cell, (host::Cell{' ', 7}));
    }
  }
}

TEST(SetDisplayMode, SameModeKeepsThePictureButResetsPenAndColours) {
  HeadlessRuntime m;
  m.rt.graphics.SetDisplayMode(9);
  m.rt.console.SetColours(4, 1);
  m.rt.console.SetCursor(5, 6);
  m.rt.console.PrintText("stay");
  m.pc.video.setPixel(600, 300, 12);
  // A pen position off the screen, which the reset must bring back to (320, 175).
  m.rt.graphics.MovePen(7, -9);
  m.rt.macro.SetColour(2);
  const host::Frame before = m.pc.video.frame(false);

  m.rt.graphics.SetDisplayMode(9);

  const host::Frame after = m.pc.video.frame(false);
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_EQ(after.glyphs, before.glyphs);
  EXPECT_EQ(after.palette[0], 1);  // the screen, palette included, is not touched
  EXPECT_EQ(m.Cursor(), std::make_pair(5, 10));
  EXPECT_EQ(m.rt.graphics.state().penX, 320);
  EXPECT_EQ(m.rt.graphics.state().penY, 175);
  EXPECT_EQ(m.rt.console.state().foreground, 15);
  EXPECT_EQ(m.rt.macro.state().colour, 15);
}

TEST(SetDisplayMode, SameTextModeKeepsCursorAndAttribute) {
  HeadlessRuntime m;
  m.rt.console.SetColours(14, 1);
  m.rt.console.SetCursor(20, 30);
  m.rt.console.PrintText("stay");
  m.rt.graphics.SetDisplayMode(0);
  EXPECT_EQ(m.rt.console.state().attribute, 0x1E);
  EXPECT_EQ(m.Cursor(), std::make_pair(20, 34));
  EXPECT_EQ(m.pc.video.cell(19, 29), (host::Cell{'s', 0x1E}));
}

TEST(SetDisplayMode, ForegroundSetBeforeTheSameModeMustBeSetAgain) {
  HeadlessRuntime m;
  m.rt.graphics.SetDisplayMode(9);
  m.rt.console.SetColours(7, 1);
  m.rt.graphics.SetDisplayMode(9);
  m.rt.console.PrintText("A");
  // Foreground 7 was replaced by the mode's highest colour, 15, when mode 9 was set again, so the
  // text comes out in 15.
  EXPECT_EQ(m.pc.video.glyph(0, 0).fg, 15);
}

}  // namespace
