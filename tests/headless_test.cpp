/*
 * Checks how a machine without a window is observed and driven. On the output side a frame of the
 * video becomes UTF-8 lines, hex attributes or a PNG image, which is read back and compared with
 * the rendered frame. On the input side keys come from typing or from a script, and the console's
 * polls and prompts take them. The runtime prints through its console into the same video that
 * these functions read.
 */
#include "frontends/headless/headless.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "frontends/headless/screen.h"
#include "host/glyphs.h"
#include "tests/support/headless_runtime.h"
#include "tests/support/temp_dir.h"

namespace {

using host::Key;
using host::Rgb;
using testsupport::HeadlessRuntime;
using testsupport::JumpOf;
using testsupport::Padded;

using testsupport::TempDir;

std::size_t CodePoints(const std::string& utf8) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character, so only the others are counted: the two bytes
  // C3 A9 of an e with acute are one. The text must be valid UTF-8.
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// The first lit pixel of a glyph, as (x, y) within its cell.
std::pair<int, int> LitPixel(const uint8_t* bits, int rows) {
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The highest bit of a row is its leftmost pixel.
      if (bits[y] & (0x80 >> x)) return {x, y};
    }
  }
  return {-1, -1};
}

TEST(HeadlessScreen, TextModeLinesAreEightyCharactersOfUtf8) {
  HeadlessRuntime m;
  m.rt.console.SetCursor(2, 1);
  // The bytes are code page 437: C9 CD BB are double box lines and 82 is an e with acute. They
  // fill columns 0 to 8, so the cells set next, counted from 0, follow directly; the cursor counts
  // from 1.
  m.rt.console.PrintText("\xC9\xCD\xBB caf\x82 ");
  m.pc.video.setCell(1, 9, host::Cell{0x01, 7});  // control bytes have symbols too
  m.pc.video.setCell(1, 10, host::Cell{0x00, 7});
  m.rt.console.SetCursor(25, 79);
  m.rt.console.PrintText("\xFE");
  const std::vector<std::string> lines = host::ScreenLines(m.pc.video);
  ASSERT_EQ(lines.size(), 25u);
  for (const std::string& line : lines) EXPECT_EQ(CodePoints(line), 80u);
  EXPECT_EQ(lines[1].substr(0, 21), "\u2554\u2550\u2557 caf\u00E9 \u263A  ");
  // The square takes three bytes in UTF-8 and stands in column 79; the blank of column 80 is the
  // fourth byte.
  EXPECT_EQ(lines[24].substr(lines[24].size() - 4), "\u25A0 ");
  const std::string text = host::ScreenText(m.pc.video.frame(false));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

TEST(HeadlessScreen, GraphicsModesShowWhatTextLastPutInEachCell) {
  for (int mode : {2, 9}) {
    SCOPED_TRACE(mode);
    HeadlessRuntime m;
    m.rt.graphics.SetDisplayMode(mode);
    m.rt.console.SetCursor(4, 1);
    m.rt.console.PrintText("TITLE");
    // Paints only the top pixel row of text row 4, across two cells of 8 pixels. The text is
    // remembered per cell and not read back from the pixels, so it must survive this until the
    // screen is cleared.
    m.pc.video.fillSpan(3 * m.pc.video.cellHeight(), 0, 15, 1);  // drawing over T and I
    EXPECT_EQ(m.Row(4), Padded("TITLE"));
    m.rt.console.ClearScreen();
    EXPECT_EQ(m.Row(4), Padded(""));
  }
}

TEST(HeadlessScreen, AttributeLines) {
  HeadlessRuntime m;
  m.rt.console.SetColours(14, 1);
  m.rt.console.PrintText("a");
  m.rt.console.SetColours(23, 0);
  m.rt.console.PrintText("b");
  std::vector<std::string> attrs = host::AttributeLines(m.pc.video.frame(false));
  ASSERT_EQ(attrs.size(), 25u);
  EXPECT_EQ(attrs[0].size(), 160u);
  // Two hex digits a cell, background first: 14 on 1 is 1E. Colour 23 is 7 plus 16 for blinking,
  // which sets the top bit and gives 87. The untouched cell keeps 07.
  EXPECT_EQ(attrs[0].substr(0, 6), "1E8707");
  EXPECT_EQ(attrs[24].substr(0, 2), "07");

  m.rt.graphics.SetDisplayMode(9);
  m.rt.console.SetColours(12, 1);
  m.rt.console.PrintText("c");
  attrs = host::AttributeLines(m.pc.video.frame(false));
  // In mode 9 only the foreground is recorded for a cell: 12 gives 0C although the background is
  // 1.
  EXPECT_EQ(attrs[0].substr(0, 4), "0C00");  // no text in the second cell
}

TEST(HeadlessPng, WrittenAndReadBackWithThePalettesColours) {
  struct Case {
    int mode;
    std::optional<int> fg, bg;
    int width, height;
    Rgb ink, paper;
  };
  const Case cases[] = {
      {9, 14, 1, 640, 350, {0xFF, 0xFF, 0x55}, {0, 0, 0xAA}},
      {9, std::nullopt, std::nullopt, 640, 350, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
      {9, 2, 63, 640, 350, {0, 0xAA, 0}, {0xFF, 0xFF, 0xFF}},
      {2, std::nullopt, std::nullopt, 640, 200, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
      {0, 14, 1, 640, 350, {0xFF, 0xFF, 0x55}, {0, 0, 0xAA}},
      {0, 20, 6, 640, 350, {0xAA, 0, 0}, {0xAA, 0x55, 0}},  // blinking red on brown
      {0, std::nullopt, std::nullopt, 640, 350, {0xAA, 0xAA, 0xAA}, {0, 0, 0}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " fg " << c.fg.value_or(-1));
    HeadlessRuntime m;
    m.rt.graphics.SetDisplayMode(c.mode);
    if (c.fg || c.bg) m.rt.console.SetColours(c.fg, c.bg);
    m.rt.console.ClearScreen();
    m.rt.console.SetCursor(3, 5);
    m.rt.console.PrintText("A");
    const std::string path = dir.file("screen.png");
    std::string error;
    ASSERT_TRUE(host::WritePng(m.pc.video.frame(false), path, &error)) << error;
    const std::optional<host::Image> image = host::ReadPng(path, &error);
    ASSERT_TRUE(image.has_value()) << error;
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    // Mode 2 fits 25 text rows into 200 pixel rows, 8 each; the other cases have 350, which makes
    // 14.
    const int h = c.mode == 2 ? 8 : 14;
    const auto [x, y] = LitPixel(h == 8 ? host::Glyph8x8('A') : host::Glyph8x14('A'), h);
    // Column 5 and row 3 count from 1, so the cell begins at x = 4 x 8 and y = 2 x h.
    EXPECT_EQ(image->at(4 * 8 + x, 2 * h + y), c.ink);
    EXPECT_EQ(image->at(4 * 8, 2 * h), c.paper);  // the A's own cell, a background pixel
    EXPECT_EQ(image->at(c.width - 1, c.height - 1), c.paper);
    // The checks above look at single pixels; this one covers the whole image after its way
    // through the file.
    EXPECT_EQ(image->pixels, host::RenderImage(m.pc.video.frame(false)).pixels);
  }
}

TEST(HeadlessPng, FailuresAreReported) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(host::ReadPng(dir.file("missing.png"), &error).has_value());
  EXPECT_FALSE(error.empty());
  // Emptied so that the second failure has to leave a message of its own.
  error.clear();
  host::Video video;
  EXPECT_FALSE(host::WritePng(video.frame(false), dir.file("no/such/dir.png"), &error));
  EXPECT_FALSE(error.empty());
}

TEST(HeadlessMachine, ScriptedKeysComeOneAtATimeAfterTypedOnes) {
  HeadlessRuntime m;
  m.pc.script("ab");
  m.pc.type(Key::Char('x'));
  m.pc.type(Key::Char('y'));
  EXPECT_EQ(m.rt.console.PollKey(), "x");
  EXPECT_EQ(m.pc.scriptLeft(), 2u);  // typed keys are waiting, the script is not asked
  EXPECT_EQ(m.rt.console.PollKey(), "y");
  EXPECT_EQ(m.rt.console.PollKey(), "a");
  EXPECT_EQ(m.pc.scriptLeft(), 1u);
  // The script hands over one key for each poll that finds the queue empty, so nothing is queued
  // ahead.
  EXPECT_EQ(m.pc.keyboard.size(), 0u);
  EXPECT_EQ(m.rt.console.PollKey(), "b");
  EXPECT_FALSE(m.pc.keyboard.closed());
  // With the script used up, and the machine not told to stay open, a poll closes the keyboard and
  // halts the program. Otherwise a program polling for a key would loop for ever.
  EXPECT_EQ(JumpOf([&] { m.rt.console.PollKey(); }), rt::kHalt);
  EXPECT_TRUE(m.pc.keyboard.closed());
}

TEST(HeadlessMachine, KeptOpenItAnswersAnEmptyPoll) {
  HeadlessRuntime m;
  m.pc.setKeepOpen(true);
  EXPECT_EQ(m.rt.console.PollKey(), "");
  EXPECT_FALSE(m.pc.keyboard.closed());
  m.pc.script(Key::Extended(host::scan::F1));
  // The length is given because the string begins with a NUL byte, which would end it at once. An
  // extended key is that byte followed by its scan code, 3B for F1.
  EXPECT_EQ(m.rt.console.PollKey(), std::string("\0\x3B", 2));
}

TEST(HeadlessMachine, ScriptAnswersALinePrompt) {
  HeadlessRuntime m;
  // The carriage return ends the prompt and is not part of the line.
  m.pc.script("7\r");
  m.rt.console.PromptLine("ENTER CHOICE: ");
  EXPECT_EQ(m.rt.console.inputLine().text, "7");
  EXPECT_EQ(m.Row(1), Padded("ENTER CHOICE: 7"));
}

TEST(HeadlessMachine, PartsAreTheMachines) {
  host::HeadlessMachine pc(host::Adapter::Cga);
  host::Machine machine = pc.machine();
  // Addresses are compared because the machine must refer to these very parts: a copy would not
  // see keys typed into pc later.
  EXPECT_EQ(&machine.video, &pc.video);
  EXPECT_EQ(&machine.keyboard, &pc.keyboard);
  EXPECT_EQ(&machine.timer, &pc.timer);
  EXPECT_EQ(&machine.dos, &pc.dos);
  EXPECT_FALSE(machine.video.canShow(9));
}

}  // namespace
