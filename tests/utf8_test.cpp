/*
 * Checks UTF-8 handling in three ways: reading one character from a string at a position,
 * appending one, and decoding byte by byte. The string reader moves the position only on success.
 * The decoder instead reports a step for each byte and keeps the bytes concerned for the caller to
 * fetch.
 */
#include "host/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct NextCase {
  const char* name;
  std::string text;
  std::optional<char32_t> code;  // nullopt: not a character, and the position stays
};

TEST(Utf8, NextTakesOnlyWholeShortestForms) {
  // The split literal keeps the A from being read as a further hex digit of \x94.
  const std::vector<NextCase> cases = {
      {"ascii", "A", U'A'},
      {"two bytes", "\xc3\xa9", U'\u00e9'},
      {"three bytes", "\xe2\x94\x80", U'\u2500'},
      {"four bytes", "\xf0\x9f\x98\x80", U'\U0001F600'},
      {"highest code point", "\xf4\x8f\xbf\xbf", U'\U0010FFFF'},
      {"overlong two bytes", "\xc0\x80", std::nullopt},
      {"overlong of A", "\xc1\x81", std::nullopt},
      {"overlong three bytes", "\xe0\x80\x80", std::nullopt},
      {"overlong four bytes", "\xf0\x80\x80\x80", std::nullopt},
      {"surrogate", "\xed\xa0\x80", std::nullopt},
      {"above the highest", "\xf4\x90\x80\x80", std::nullopt},
      {"invalid lead", "\xf8\x88\x80\x80\x80", std::nullopt},
      {"stray continuation", "\x80", std::nullopt},
      {"cut short by a character",
       "\xe2\x94"
       "A",
       std::nullopt},
      {"cut short by the end", "\xe2\x94", std::nullopt},
  };
  for (const NextCase& c : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(host::utf8::Next(c.text, pos), c.code) << c.name;
    // Each valid text is a single character, so success must leave the position at its end: 3 for
    // "\xe2\x94\x80".
    EXPECT_EQ(pos, c.code ? c.text.size() : 0) << c.name;
  }
}

TEST(Utf8, AppendWritesWhatNextReads) {
  // The values sit on both sides of each change in length, such as U+07FF with two bytes and
  // U+0800 with three.
  for (char32_t code : {U'\0', U'A', U'\u007f', U'\u0080', U'\u07ff', U'\u0800', U'\uffff',
                        U'\U00010000', U'\U0010FFFF'}) {
    // The leading byte shows that Append keeps what is there and that Next can start past 0.
    std::string bytes = "x";
    host::utf8::Append(bytes, code);
    std::size_t pos = 1;
    EXPECT_EQ(host::utf8::Next(bytes, pos), code) << static_cast<uint32_t>(code);
    EXPECT_EQ(pos, bytes.size()) << static_cast<uint32_t>(code);
  }
}

TEST(Utf8, DecoderTellsACutSequenceFromAnInvalidByte) {
  using Step = host::utf8::Decoder::Step;
  host::utf8::Decoder decoder;
  EXPECT_EQ(decoder.feed(0xE2), Step::More);
  EXPECT_FALSE(decoder.idle());
  EXPECT_EQ(decoder.feed(0x94), Step::More);
  // A new lead byte ends the open sequence, and is not part of it.
  EXPECT_EQ(decoder.feed(0xC3), Step::Cut);
  EXPECT_EQ(decoder.bytes(), "\xe2\x94");
  // The byte that caused the cut was not consumed, so it has to be fed again to start its own
  // sequence.
  EXPECT_EQ(decoder.feed(0xC3), Step::More);
  EXPECT_EQ(decoder.feed(0xA9), Step::Char);
  EXPECT_EQ(decoder.code(), U'\u00e9');
  EXPECT_EQ(decoder.bytes(), "\xc3\xa9");
  EXPECT_TRUE(decoder.idle());
  EXPECT_EQ(decoder.feed(0xBF), Step::Invalid);
  EXPECT_EQ(decoder.bytes(), "\xbf");
  // An invalid byte leaves nothing open: the next character decodes without a reset.
  EXPECT_EQ(decoder.feed('A'), Step::Char);
  EXPECT_EQ(decoder.code(), U'A');
}

}  // namespace
