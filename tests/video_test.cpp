/*
 * Exercises the display layer from the bottom up: font bitmaps first, then code page 437
 * conversion, EGA colours, and last the Video screen model that uses them. A glyph is read as one
 * byte per pixel row, with the leftmost pixel in bit 0x80. The Video tests pick a mode, change the
 * screen through its setters and read the result back through the pixel, cell, glyph and frame
 * queries. Since setMode resets the screen, palette and cursor, anything a test wants to see has
 * to be set after it.
 */
#include "host/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/cp437.h"
#include "host/glyphs.h"

namespace {

using host::Cell;
using host::Rgb;
using host::Video;

// The pointer carries no length, so rows must match the font: 8 bytes for an 8x8 glyph, 14 for an
// 8x14 one.
bool IsBlank(const uint8_t* bits, int rows) {
  return std::all_of(bits, bits + rows, [](uint8_t b) { return b == 0; });
}

TEST(Glyphs, EveryCharacterHasAShapeExceptTheBlanks) {
  std::vector<int> blank8, blank14;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int ch = 0; ch < 256; ++ch) {
    if (IsBlank(host::Glyph8x8(static_cast<uint8_t>(ch)), 8)) blank8.push_back(ch);
    if (IsBlank(host::Glyph8x14(static_cast<uint8_t>(ch)), 14)) blank14.push_back(ch);
  }
  // NUL, the space and the no-break space. The loop collects in ascending order, so the list can
  // be compared as it stands, and a failure prints the codes that differ.
  const std::vector<int> expected = {0, 32, 255};
  EXPECT_EQ(blank8, expected);
  EXPECT_EQ(blank14, expected);
}

TEST(Glyphs, DistinctCharactersHaveDistinctShapes) {
  // A character the fonts lack must not silently share the shape of another (a question
  // mark, or a single-line box piece for a double one); only the two blanks are alike.
  struct Font {
    // Both fonts have the same signature, so one pair of loops serves them; the row count travels
    // with the pointer to bound the comparison.
    const uint8_t* (*glyph)(uint8_t);
    int rows;
  };
  for (const Font& font : {Font{host::Glyph8x8, 8}, Font{host::Glyph8x14, 14}}) {
    // Starts at 1 because character 0 is blank too and would match 32 and 255.
    for (int a = 1; a < 256; ++a) {
      for (int b = a + 1; b < 256; ++b) {
        // As b is greater than a, the pair of blanks turns up in this order alone.
        if (a == 32 && b == 255) continue;
        const uint8_t* ga = font.glyph(static_cast<uint8_t>(a));
        const uint8_t* gb = font.glyph(static_cast<uint8_t>(b));
        EXPECT_FALSE(std::equal(ga, ga + font.rows, gb)) << font.rows << ": " << a << ", " << b;
      }
    }
  }
}

TEST(Glyphs, DoubleBoxLinesMeetTheSingleOnes) {
  // A double vertical continues the line of the cell above: the top row of a T-piece
  // matches the bottom row of the straight piece, in both fonts.
  struct Pair {
    uint8_t above, below;
  };
  // Each pair is stacked: 0xBA over 0xCE is a double vertical above a double cross, and 0xC9 over
  // 0xBA a top left corner above a double vertical.
  const Pair pairs[] = {{0xBA, 0xCE}, {0xBA, 0xCA}, {0xB3, 0xC5}, {0xB3, 0xD8}, {0xC9, 0xBA}};
  for (const Pair& p : pairs) {
    // Row 7 is the last of 8 and row 13 the last of 14, each compared with row 0 of the cell
    // below.
    EXPECT_EQ(host::Glyph8x8(p.above)[7], host::Glyph8x8(p.below)[0]) << int(p.above);
    EXPECT_EQ(host::Glyph8x14(p.above)[13], host::Glyph8x14(p.below)[0]) << int(p.above);
  }
  // Pieces with a double arm to the left reach the cell's left edge on the two rows of the
  // double horizontal line (rows 6 and 8 of 14), and nowhere between them.
  for (uint8_t ch : {0xCD, 0xCB, 0xCE, 0xBB, 0xB9, 0xCA, 0xBC}) {
    const uint8_t* g = host::Glyph8x14(ch);
    // Bit 0x80 is the leftmost pixel, so this asks whether the line touches the cell to the left.
    // Row 7 is the gap that keeps the two lines apart.
    EXPECT_EQ(g[6] & 0x80, 0x80) << int(ch);
    EXPECT_EQ(g[7] & 0x80, 0) << int(ch);
    EXPECT_EQ(g[8] & 0x80, 0x80) << int(ch);
  }
}

TEST(Glyphs, LetterAIsTheFamiliarShape) {
  // Rows 2 to 8 of the 8x14 A: the apex, the two sides and the bar.
  const uint8_t* a = host::Glyph8x14('A');
  EXPECT_EQ(a[0], 0);
  EXPECT_NE(a[2], 0);
  EXPECT_EQ(a[13], 0);
  const uint8_t* a8 = host::Glyph8x8('A');
  // The rows are combined with OR, so a pixel in one of the three is enough; the row where the
  // apex starts is left open for the small font.
  EXPECT_NE(a8[0] | a8[1] | a8[2], 0);
}

TEST(Cp437, EveryByteMapsToAUnicodeCharacterAndBack) {
  // Going there and back also proves that bytes 1 to 255 have different characters: if two shared
  // one, one of them would come back wrong. Byte 0 is left out because it reads as a blank, which
  // belongs to byte 32.
  for (int ch = 1; ch < 256; ++ch) {
    const char32_t u = host::Cp437ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_EQ(host::UnicodeToCp437(u), static_cast<uint8_t>(ch)) << ch;
  }
  EXPECT_EQ(host::Cp437ToUnicode(0), U' ');
}

TEST(Cp437, Utf8OfSampleBytes) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  // Here 0x01 and 0x7F turn into their screen symbols, while Cp437TextToUtf8 in the next test
  // leaves those bytes alone.
  const Case cases[] = {
      {"DIR", "DIR"},
      {"\x01", "\u263A"},
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"\x81\xE1", "\u00FC\u00DF"},
      {"\x7F", "\u2302"},
      {"\xFF", "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::Cp437ToUtf8(c.bytes), c.utf8);
}

// Names and command lines: the letters above 127 in UTF-8, every byte below 128 as it is (a
// NUL must stay a NUL, where a path is refused, never turn into a blank).
TEST(Cp437, TextForTheHostKeepsTheBytesBelow128) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  // The last case passes its length, 5, because building a std::string from the bare literal would
  // stop at the NUL and test just "a".
  const Case cases[] = {
      {"DEL docs\\*.txt", "DEL docs\\*.txt"},
      {"DEL \x81*.txt", "DEL \u00FC*.txt"},
      {"caf\x82 \xE1\xFF", "caf\u00E9 \u00DF\u00A0"},
      {std::string("a\0b\x01\x7F", 5), std::string("a\0b\x01\x7F", 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(host::Cp437TextToUtf8(c.bytes), c.utf8);
}

// What a PC key types: the code page's characters, but not the symbols at its control codes.
TEST(Cp437, KeysTypeEveryCharacterButTheControlCodes) {
  EXPECT_EQ(host::Cp437KeyFor(U'a'), 'a');
  EXPECT_EQ(host::Cp437KeyFor(U'\u00FC'), 0x81);
  EXPECT_EQ(host::Cp437KeyFor(U'\u00A0'), 0xFF);
  EXPECT_EQ(host::Cp437KeyFor(U'\u263A'), std::nullopt);  // the symbol at 1
  EXPECT_EQ(host::Cp437KeyFor(U'\u2302'), std::nullopt);  // the symbol at 127
  EXPECT_EQ(host::Cp437KeyFor(U'\u20AC'), std::nullopt);  // not in the code page
  EXPECT_EQ(host::Cp437KeyFor(U'\n'), std::nullopt);
}

TEST(EgaColour, SixBitColoursToRgb) {
  struct Case {
    uint8_t value;
    Rgb rgb;
  };
  // The low three bits add 0xAA to blue, green and red; the next three add 0x55 in the same order.
  // So 20 is 16 + 4: red 0xAA from bit 2 and green 0x55 from bit 4, which is brown. 62 lacks bit
  // 0, so blue gets just 0x55.
  const Case cases[] = {
      {0, {0, 0, 0}},           {1, {0, 0, 0xAA}},        {2, {0, 0xAA, 0}},
      {4, {0xAA, 0, 0}},        {7, {0xAA, 0xAA, 0xAA}},  {20, {0xAA, 0x55, 0}},
      {56, {0x55, 0x55, 0x55}}, {62, {0xFF, 0xFF, 0x55}}, {63, {0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(host::EgaColour(c.value), c.rgb) << int(c.value);
  // Text colours are numbers from the 16-colour set: 6 gives the same brown as EGA value 20, and
  // 14 the same yellow as 62.
  EXPECT_EQ(host::TextColour(6), (Rgb{0xAA, 0x55, 0}));
  EXPECT_EQ(host::TextColour(14), (Rgb{0xFF, 0xFF, 0x55}));
}

TEST(Video, AdapterCapabilities) {
  struct Case {
    host::Adapter adapter;
    bool mode2, mode9;
  };
  const Case cases[] = {
      {host::Adapter::Mono, false, false}, {host::Adapter::Cga, true, false},
      {host::Adapter::Ega, true, true},    {host::Adapter::Ega64k, true, true},
      {host::Adapter::Vga, true, true},
  };
  for (const Case& c : cases) {
    Video v(c.adapter);
    EXPECT_TRUE(v.canShow(0));
    EXPECT_EQ(v.canShow(2), c.mode2);
    EXPECT_EQ(v.canShow(9), c.mode9);
    // Mode 1 is refused even where mode 9 is available, so a higher mode does not imply the lower
    // ones.
    EXPECT_FALSE(v.canShow(1));
  }
  EXPECT_EQ(host::ParseAdapter("ega64k"), host::Adapter::Ega64k);
  EXPECT_FALSE(host::ParseAdapter("hercules").has_value());
}

TEST(Video, SetModeClearsAndRestoresThePalette) {
  struct Case {
    int mode, width, height, cellHeight;
  };
  // Text mode has no pixels, hence width and height 0, but keeps a cell height. Both graphics
  // sizes hold 25 rows: 200 / 8 and 350 / 14.
  const Case cases[] = {{2, 640, 200, 8}, {9, 640, 350, 14}, {0, 0, 0, 14}};
  Video v;
  for (const Case& c : cases) {
    // Each piece of state is moved off its default first; otherwise the checks after setMode would
    // pass even if it reset nothing.
    v.setCell(3, 4, Cell{'x', 0x1E});
    v.setPaletteRegister(0, 1);
    v.setBorder(1);
    v.setCursorPosition(5, 6);
    v.setMode(c.mode);
    EXPECT_EQ(v.mode(), c.mode);
    EXPECT_EQ(v.width(), c.width);
    EXPECT_EQ(v.height(), c.height);
    EXPECT_EQ(v.cellHeight(), c.cellHeight);
    EXPECT_EQ(v.cell(3, 4), Cell{});
    EXPECT_EQ(v.palette(), host::kDefaultPalette);
    EXPECT_EQ(v.border(), 0);
    EXPECT_EQ(v.cursor().row, 0);
    EXPECT_EQ(v.cursor().col, 0);
  }
}

TEST(Video, GlyphIsDrawnOverTheWholeCellAndRecorded) {
  for (int mode : {2, 9}) {
    Video v;
    v.setMode(mode);
    const int h = v.cellHeight();
    const uint8_t* bits = h == 8 ? host::Glyph8x8('A') : host::Glyph8x14('A');
    // 5 is neither the foreground nor the background drawn next, so a background pixel that
    // drawGlyph left out would show.
    v.fillPixels(5);
    v.drawGlyph(2, 3, 'A', 1, 0);
    for (int line = 0; line < h; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        const uint8_t want = (bits[line] & (0x80 >> bit)) ? 1 : 0;
        // ASSERT ends the test at the first wrong pixel instead of reporting up to 112 of them per
        // cell.
        ASSERT_EQ(v.pixel(3 * 8 + bit, 2 * h + line), want) << mode << " " << line << " " << bit;
      }
    }
    EXPECT_EQ(v.pixel(3 * 8 + 8, 2 * h), 5);  // the next cell is untouched
    EXPECT_EQ(v.glyph(2, 3), (host::GlyphRecord{'A', 1, true, false}));
    // One pixel written inside the cell keeps the character's record but marks it as drawn over;
    // filling the screen then empties the record.
    v.setPixel(3 * 8, 2 * h, 1);
    EXPECT_TRUE(v.glyph(2, 3).drawn);
    v.fillPixels(0);
    EXPECT_EQ(v.glyph(2, 3), host::GlyphRecord{});
  }
}

TEST(Video, ComplementingACellTwiceRestoresIt) {
  Video v;
  v.setMode(9);
  v.drawGlyph(0, 0, 'Q', 7, 0);
  std::vector<uint8_t> before;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) before.push_back(v.pixel(x, y));
  // Each pixel is XORed with 15, so 7 becomes 8 and 0 becomes 15, and a second pass undoes the
  // first with no saved copy.
  v.complementCell(0, 0, 15);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(v.pixel(x, y), before[y * 8 + x] ^ 15);
  v.complementCell(0, 0, 15);
  std::vector<uint8_t> after;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) after.push_back(v.pixel(x, y));
  EXPECT_EQ(after, before);
}

TEST(Video, TextScrollOfTheWindowLeavesTheLastRowAlone) {
  Video v;
  for (int r = 0; r < 25; ++r) v.setCell(r, 0, Cell{static_cast<uint8_t>('A' + r), 7});
  // Taking a frame here uses up the changes made by the setCell calls. Without it, row 24 would
  // still be marked dirty in the frame checked at the end.
  v.frame(true);
  // Both row bounds are inclusive: row 0 is lost, rows 1 to 23 move up one, and row 23 is filled
  // with the given cell across its full width.
  v.scrollText(0, 23, Cell{' ', 0x17});
  for (int r = 0; r < 23; ++r) EXPECT_EQ(v.cell(r, 0).ch, 'A' + r + 1);
  EXPECT_EQ(v.cell(23, 0), (Cell{' ', 0x17}));
  EXPECT_EQ(v.cell(23, 79), (Cell{' ', 0x17}));
  EXPECT_EQ(v.cell(24, 0).ch, 'A' + 24);
  host::Frame f = v.frame(true);
  EXPECT_EQ(f.scrolls, 1);
  EXPECT_TRUE(f.dirtyRows.test(23));
  EXPECT_FALSE(f.dirtyRows.test(24));
}

TEST(Video, PixelScrollMovesAllRowsAndTheirGlyphRecords) {
  Video v;
  v.setMode(2);
  v.fillPixels(1);
  v.drawGlyph(24, 0, 'Z', 1, 0);
  v.scrollPixels();
  EXPECT_EQ(v.glyph(23, 0).ch, 'Z');
  EXPECT_FALSE(v.glyph(24, 0).hasText);
  for (int y = 192; y < 200; ++y) EXPECT_EQ(v.pixel(100, y), 0);
  EXPECT_EQ(v.pixel(100, 191), 1);
}

TEST(Video, PixelsOutsideTheScreenReadZeroAndAreNotWritten) {
  Video v;
  v.setMode(9);
  const uint64_t gen = v.generation();
  v.setPixel(-1, 0, 3);
  v.setPixel(640, 0, 3);
  v.setPixel(0, 350, 3);
  EXPECT_EQ(v.pixel(-1, 0), 0);
  EXPECT_EQ(v.pixel(0, 350), 0);
  // The span runs past both edges and is clipped to 0..639 instead of being dropped. This visible
  // write is what must raise the generation.
  v.fillSpan(349, -10, 700, 4);
  EXPECT_EQ(v.pixel(0, 349), 4);
  EXPECT_EQ(v.pixel(639, 349), 4);
  EXPECT_GT(v.generation(), gen);
}

TEST(Video, ColourOfFollowsTheMode) {
  Video v;
  v.setMode(2);
  EXPECT_EQ(v.colourOf(1), (Rgb{255, 255, 255}));
  EXPECT_EQ(v.colourOf(0), (Rgb{0, 0, 0}));
  v.setMode(9);
  // In mode 9 a pixel value goes through the palette: register 0 now holds EGA colour 1, blue,
  // while 15 keeps its default white.
  v.setPaletteRegister(0, 1);
  EXPECT_EQ(v.colourOf(0), (Rgb{0, 0, 0xAA}));
  EXPECT_EQ(v.colourOf(15), (Rgb{0xFF, 0xFF, 0xFF}));
}

}  // namespace
