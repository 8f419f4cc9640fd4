/*
 * Checks that number text turns into values and back as expected, through rt::ReadNumberText and
 * rt::FormatNumber. The reader takes a position by reference and moves it, so its table tests
 * check both the value and where reading stopped. Rejected text still reports how far it was read,
 * with zero as the value. The formatter is checked against literal strings, and the last test
 * feeds its output back to the reader, tying the two together.
 */
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace {

enum class Range { Single, AboveMax, BelowMin };

// One read from `start`. Rows that leave out `range` get Single; in the other two ranges `value`
// is not looked at, so its 0 is only a filler.
struct ReadCase {
  const char* text;
  std::size_t start;
  float value;  // the single-precision result, when in range
  // An index into the whole text, not a count of characters read: " 3 " read from 1 ends at 2.
  std::size_t end;
  Range range = Range::Single;
};

// Two limits worked through: "1.0E307" has 307 - 1 = 306 and is still read, while "1.0E308" has
// 307 and gives zero. &H1000001 is 16777217, halfway between the singles 16777216 and 16777218,
// and goes to the even one.
const ReadCase kReadCases[] = {
    // Plain numbers and where reading stops.
    {"3", 0, 3, 1},
    {" 3 ", 1, 3, 2},
    {"3abc", 0, 3, 1},
    {"3,4", 0, 3, 1},
    {"1 2", 0, 1, 1},
    {"-1", 0, -1, 2},
    {"+7", 0, 7, 2},
    {"--1", 0, 0, 1},
    {"2.5", 0, 2.5f, 3},
    {".5", 0, 0.5f, 2},
    {"5.", 0, 5, 2},
    {"1.2.3", 0, 1.2f, 3},
    {"007", 0, 7, 3},
    // Exponents, E or D in either case.
    {"1E1", 0, 10, 3},
    {"1e1", 0, 10, 3},
    {"1D1", 0, 10, 3},
    {"1d-1", 0, 0.1f, 4},
    {"1E+2", 0, 100, 4},
    {"2.5E-3", 0, 0.0025f, 6},
    {"1E", 0, 0, 2},
    {"1E+", 0, 0, 3},
    {"1Ex", 0, 0, 2},
    {"1E1x", 0, 10, 3},
    // No digits.
    {"", 0, 0, 0},
    {".", 0, 0, 1},
    {"-", 0, 0, 1},
    {"+.", 0, 0, 2},
    {"abc", 0, 0, 0},
    {"E5", 0, 0, 0},
    {".E5", 0, 0, 1},
    // Rounded once to single precision.
    {"1.00000001", 0, 1.0f, 10},
    {"16777217", 0, 16777216.0f, 8},
    {"0.1", 0, 0.1f, 3},
    // Near a midpoint of two singles: rounding through double first would land on the tie.
    {"1.00000005960464478", 0, 0x1.000002p+0f, 19},
    {"1.00000017881393432", 0, 0x1.000002p+0f, 19},
    {"3.4028235E38", 0, FLT_MAX, 12},
    {"3.4028236E38", 0, 0, 12, Range::AboveMax},
    {"1E39", 0, 0, 4, Range::AboveMax},
    {"-1E39", 0, 0, 5, Range::BelowMin},
    // The 18-digit limit counts leading zeros and digits after the point.
    {"123456789012345678", 0, 123456789012345678.0f, 18},
    {"1234567890123456789", 0, 0, 19},
    {"0000000000000000001", 0, 0, 19},
    {"0.00000000000000001", 0, 1e-17f, 19},
    {"0.000000000000000001", 0, 0, 20},
    // The exponent less the digits after the point must stay within 306.
    {"1E306", 0, 0, 5, Range::AboveMax},
    {"1.0E307", 0, 0, 7, Range::AboveMax},
    {"1E307", 0, 0, 5},
    {"1.0E308", 0, 0, 7},
    {"1E99999999999", 0, 0, 13},
    {"1E-40", 0, 1e-40f, 5},
    // Radix forms: whole numbers of any size, with the 18-digit limit.
    {"&HA", 0, 10, 3},
    {"&ha", 0, 10, 3},
    {"&HfF", 0, 255, 4},
    {"&B101", 0, 5, 5},
    {"&b102", 0, 2, 4},
    {"&O17", 0, 15, 4},
    {"&o17", 0, 15, 4},
    {"&Q17", 0, 15, 4},
    {"&17", 0, 15, 3},
    {"&18", 0, 1, 2},
    {"&8", 0, 0, 1},
    {"&H7FFF", 0, 32767, 6},
    {"&H8000", 0, 32768, 6},
    {"&HFFFF", 0, 65535, 6},
    {"&H10000", 0, 65536, 7},
    {"&HFFFFFFFF", 0, 4294967296.0f, 10},
    {"&H1000001", 0, 16777216.0f, 9},  // rounded once, to even
    {"&H1000003", 0, 16777220.0f, 9},
    {"&HFFFFFFFFFFFFFFFFFF", 0, 0x1p72f, 20},
    {"&H0000000000000000001", 0, 0, 21},
    {"&H0000000000000000000001", 0, 0, 24},
    {"&B111111111111111111", 0, 262143, 20},
    {"&B1111111111111111111", 0, 0, 21},
    {"&777777777777777777", 0, 0x1p54f, 19},
    {"&7777777777777777777", 0, 0, 20},
    {"&H", 0, 0, 2},
    {"&HG", 0, 0, 2},
    {"&", 0, 0, 1},
    {"-&HA", 0, 0, 1},
};

TEST(ReadNumberText, ReadsTheNumberTextAsFarAsItGoes) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    // A copy, because the call moves it and the table is const.
    std::size_t pos = c.start;
    double value = rt::ReadNumberText(c.text, pos);
    EXPECT_EQ(pos, c.end);
    switch (c.range) {
      case Range::Single:
        // Exact on purpose: a result kept in double precision, such as 0.1, differs from 0.1f
        // widened to double and fails here.
        EXPECT_EQ(value, static_cast<double>(c.value));
        // -0.0 compares equal to 0, so the check above cannot tell them apart; only the sign bit
        // can.
        if (value == 0) {
          EXPECT_FALSE(std::signbit(value)) << "negative zero";
        }
        break;
      case Range::AboveMax:
        // The result is a double, so it can exceed FLT_MAX; infinity would pass too.
        EXPECT_GT(value, static_cast<double>(FLT_MAX));
        break;
      case Range::BelowMin:
        EXPECT_LT(value, -static_cast<double>(FLT_MAX));
        break;
    }
  }
}

TEST(ReadNumberText, NegativeResultsKeepTheirSign) {
  for (const char* text : {"-1", "-2.5", "-1E-3"}) {
    SCOPED_TRACE(text);
    std::size_t pos = 0;
    EXPECT_LT(rt::ReadNumberText(text, pos), 0);
  }
}

// "-1E-50" is not written as zero but lies below the smallest single, about 1.4E-45, so it becomes
// zero in rounding and must lose its sign there as well.
TEST(ReadNumberText, ZeroIsNeverNegative) {
  for (const char* text : {"-0", "-0.0", "-1E-50"}) {
    SCOPED_TRACE(text);
    std::size_t pos = 0;
    double value = rt::ReadNumberText(text, pos);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(std::signbit(value));
  }
}

// The position stays at 5; it is not pulled back to the text's length of 2.
TEST(ReadNumberText, StartPositionPastTheEndGivesZero) {
  std::size_t pos = 5;
  EXPECT_EQ(rt::ReadNumberText("12", pos), 0);
  EXPECT_EQ(pos, 5u);
}

struct FormatCase {
  double value;
  const char* text;
};

// The digits shown depend on the value alone, as every row passes a double: a third computed in
// single precision gets 7 digits, in double precision 16.
const FormatCase kFormatCases[] = {
    {0, " 0 "},
    {-0.0, " 0 "},
    {5, " 5 "},
    {-3, "-3 "},
    {12345, " 12345 "},
    {-7, "-7 "},
    {53, " 53 "},
    {16777216, " 16777216 "},
    {8999999999999999.0, " 8999999999999999 "},
    {-1234567890123456.0, "-1234567890123456 "},
    // Fractions and large values.
    {2.5, " 2.5 "},
    {-0.25, "-.25 "},
    {0.1f, " .1 "},
    {1.0f / 3.0f, " .3333333 "},
    {1.0 / 3.0, " .3333333333333333 "},
    {12.75f, " 12.75 "},
    {1e-7f, " .0000001 "},
    {1.5e-9f, " 1.5E-09 "},
    {1e16, " 1E+16 "},
    {1e20f, " 1E+20 "},
    {-3.4028235e38f, "-3.402823E+38 "},
};

TEST(FormatNumber, SignDigitsAndOneBlank) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rt::FormatNumber(c.value), c.text);
  }
}

// Each value here fits a single exactly, which the round trip needs: 16777217 would read back as
// 16777216.
TEST(FormatNumber, WholeNumbersReadBackExactly) {
  for (double value : {0.0, 2.0, 9.0, -1.0, 32767.0, 16777216.0, -9999999.0}) {
    SCOPED_TRACE(value);
    std::string text = rt::FormatNumber(value);
    std::size_t pos = 1;
    // A negative text has its sign where others have a blank, so reading must start one earlier.
    if (text[0] == '-') pos = 0;
    EXPECT_EQ(rt::ReadNumberText(text, pos), value);
    // The index of the closing blank: " 2 " has size 3 and reading stops at 2.
    EXPECT_EQ(pos, text.size() - 1);
  }
}

}  // namespace
