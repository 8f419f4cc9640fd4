#include "runtime/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/base/ascii.h"

// Number text as typed or read from a file.
//
// Decimal numbers: [sign] digits [. digits] [E|D [sign] digits]. The digits, at most 18 of
// them, and the exponent are put together as one exact decimal text that strtof rounds once
// to single precision; a value that rounds beyond the single range is returned as its
// (double) value so that the store reports the overflow.
//
// Radix numbers (&H hex, &B binary, &O or &Q octal, & and digits octal) are whole numbers
// of any size, with the same 18-digit limit (leading zeros count). Eighteen hexadecimal
// digits stay far below the single range, so the value is exact before its one rounding.

namespace rt {
namespace {

constexpr std::size_t kMaxDigits = 18;
constexpr long kExponentLimit = 306;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  char u = base::AsciiUpper(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return 99;
}

double ReadRadix(std::string_view text, std::size_t& pos) {
  ++pos;  // the ampersand
  unsigned base = 8;
  if (pos < text.size()) {
    switch (base::AsciiUpper(text[pos])) {
      case 'H':
        base = 16;
        ++pos;
        break;
      case 'B':
        base = 2;
        ++pos;
        break;
      case 'O':
      case 'Q':
        ++pos;
        break;
      default:
        break;  // digits follow directly: octal
    }
  }
  unsigned __int128 value = 0;  // 18 hexadecimal digits need 72 bits
  std::size_t digits = 0;
  while (pos < text.size() && static_cast<unsigned>(DigitValue(text[pos])) < base) {
    if (++digits <= kMaxDigits) value = value * base + static_cast<unsigned>(DigitValue(text[pos]));
    ++pos;
  }
  if (digits == 0 || digits > kMaxDigits) return 0;
  return static_cast<float>(value);
}

}  // namespace

double ReadNumberText(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '&') return ReadRadix(text, pos);

  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  std::string digits;  // every digit given, leading zeros included
  std::size_t fractionDigits = 0;
  while (pos < text.size() && IsDigit(text[pos])) digits += text[pos++];
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) {
      digits += text[pos++];
      ++fractionDigits;
    }
  }
  bool valid = !digits.empty() && digits.size() <= kMaxDigits;

  long exponent = 0;
  if (!digits.empty() && pos < text.size() &&
      (base::AsciiUpper(text[pos]) == 'E' || base::AsciiUpper(text[pos]) == 'D')) {
    ++pos;
    bool exponentNegative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponentNegative = text[pos] == '-';
      ++pos;
    }
    if (pos >= text.size() || !IsDigit(text[pos])) valid = false;
    while (pos < text.size() && IsDigit(text[pos])) {
      // Saturates far outside the limit, so any number of exponent digits is safe.
      if (exponent < 100000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (exponentNegative) exponent = -exponent;
  }
  long scale = exponent - static_cast<long>(fractionDigits);
  if (scale < -kExponentLimit || scale > kExponentLimit) valid = false;
  if (!valid) return 0;

  std::string exact = (negative ? "-" : "") + digits + "e" + std::to_string(scale);
  float single = std::strtof(exact.c_str(), nullptr);
  if (std::isinf(single)) return std::strtod(exact.c_str(), nullptr);
  if (single == 0) return 0;  // no negative zero
  return single;
}

namespace {

// Significant digits of `value`, rounded to `precision`, trailing zeros dropped; `exponent`
// is the decimal exponent of the first digit.
std::string SignificantDigits(double value, int precision, int& exponent) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  std::string text(buffer);
  std::size_t e = text.find('e');
  exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i) {
    if (IsDigit(text[i])) digits += text[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

}  // namespace

// Whole numbers below 10^16 are shown with all their digits. Other values show at most
// 7 significant digits when they are single-precision values and 16 otherwise: in plain
// decimals from 10^-7 up (".5", "-.25", "12.75"; no zero before the point, as the digits
// never have leading zeros), else with an exponent ("1E+20", "2.5E-09").
std::string FormatNumber(double value) {
  std::string out = std::signbit(value) && value != 0 ? "-" : " ";
  double magnitude = std::fabs(value);
  if (std::isnan(value)) return out + "NAN ";
  if (std::isinf(value)) return out + "INF ";
  if (magnitude < 1e16 && magnitude == std::floor(magnitude)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", magnitude);
    return out + buffer + " ";
  }
  const int precision = static_cast<double>(static_cast<float>(magnitude)) == magnitude ? 7 : 16;
  int exponent = 0;
  std::string digits = SignificantDigits(magnitude, precision, exponent);
  const int n = static_cast<int>(digits.size());
  if (exponent >= -7 && exponent < precision) {
    if (exponent >= 0) {
      if (n <= exponent + 1) {
        out += digits + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
      } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent + 1));
      }
    } else {
      out += '.';
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
  } else {
    out += digits.front();
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += buffer;
  }
  return out + " ";
}

}  // namespace rt
