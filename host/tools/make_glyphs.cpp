// Build-time tool: turns two PSF1 console fonts with Unicode tables into the C++ glyph
// tables of the PC character set (code page 437).
//   make_glyphs FONT8.psf FONT14.psf OUT.cpp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace {

struct Font {
  int height = 0;
  std::vector<std::vector<uint8_t>> glyphs;
  std::map<char32_t, int> byCode;
  std::vector<char32_t> primary;  // per glyph: the first code point listed for it
};

bool ReadPsf1(const std::string& path, Font& font) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) return false;
  const int count = (data[2] & 1) ? 512 : 256;
  font.height = data[3];
  std::size_t pos = 4;
  for (int i = 0; i < count; ++i) {
    if (pos + font.height > data.size()) return false;
    font.glyphs.emplace_back(data.begin() + pos, data.begin() + pos + font.height);
    pos += font.height;
  }
  if (!(data[2] & 2)) return false;  // no Unicode table
  font.primary.assign(count, 0);
  for (int i = 0; i < count && pos + 1 < data.size(); ++i) {
    bool inSequence = false;
    while (pos + 1 < data.size()) {
      char32_t u = data[pos] | (data[pos + 1] << 8);
      pos += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) inSequence = true;
      if (inSequence) continue;
      if (font.primary[i] == 0) font.primary[i] = u;
      // A glyph that is the code point's own wins over one that merely borrows it.
      auto [it, added] = font.byCode.emplace(u, i);
      if (!added && font.primary[i] == u && font.primary[it->second] != u) it->second = i;
    }
  }
  return true;
}

// Code points with a look-alike the fonts have.
char32_t LookAlike(char32_t u) {
  switch (u) {
    case 0x00A0:
      return ' ';  // no-break space
    case 0x2219:
      return 0x00B7;
    default:
      return 0;
  }
}

// Box drawing with double lines, which the fonts fold into the single-line shapes. Each is
// five row patterns: the rows above the middle, the three middle rows (the lines of a double
// horizontal stroke lie one row above and below the single one) and the rows below. Single
// strokes are those of the fonts (columns 3-4, one middle row); double verticals sit at
// columns 1-2 and 5-6.
struct Box {
  char32_t code;
  uint8_t above, upper, middle, lower, below;
};
constexpr Box kBoxes[] = {
    {0x2561, 0x18, 0xF8, 0x18, 0xF8, 0x18}, {0x2562, 0x66, 0x66, 0xE6, 0x66, 0x66},
    {0x2556, 0x00, 0x00, 0xFE, 0x66, 0x66}, {0x2555, 0x00, 0xF8, 0x18, 0xF8, 0x18},
    {0x2563, 0x66, 0xE6, 0x06, 0xE6, 0x66}, {0x2551, 0x66, 0x66, 0x66, 0x66, 0x66},
    {0x2557, 0x00, 0xFE, 0x06, 0xE6, 0x66}, {0x255D, 0x66, 0xE6, 0x06, 0xFE, 0x00},
    {0x255C, 0x66, 0x66, 0xFE, 0x00, 0x00}, {0x255B, 0x18, 0xF8, 0x18, 0xF8, 0x00},
    {0x255E, 0x18, 0x1F, 0x18, 0x1F, 0x18}, {0x255F, 0x66, 0x66, 0x67, 0x66, 0x66},
    {0x255A, 0x66, 0x67, 0x60, 0x7F, 0x00}, {0x2554, 0x00, 0x7F, 0x60, 0x67, 0x66},
    {0x2569, 0x66, 0xE7, 0x00, 0xFF, 0x00}, {0x2566, 0x00, 0xFF, 0x00, 0xE7, 0x66},
    {0x2560, 0x66, 0x67, 0x60, 0x67, 0x66}, {0x2550, 0x00, 0xFF, 0x00, 0xFF, 0x00},
    {0x256C, 0x66, 0xE7, 0x00, 0xE7, 0x66}, {0x2567, 0x18, 0xFF, 0x00, 0xFF, 0x00},
    {0x2568, 0x66, 0x66, 0xFF, 0x00, 0x00}, {0x2564, 0x00, 0xFF, 0x00, 0xFF, 0x18},
    {0x2565, 0x00, 0x00, 0xFF, 0x66, 0x66}, {0x2559, 0x66, 0x66, 0x7F, 0x00, 0x00},
    {0x2558, 0x18, 0x1F, 0x18, 0x1F, 0x00}, {0x2552, 0x00, 0x1F, 0x18, 0x1F, 0x18},
    {0x2553, 0x00, 0x00, 0x7F, 0x66, 0x66}, {0x256B, 0x66, 0x66, 0xFF, 0x66, 0x66},
    {0x256A, 0x18, 0xFF, 0x18, 0xFF, 0x18},
};

// The middle row of the fonts' single horizontal line.
int MiddleRow(int rows) {
  return rows == 8 ? 4 : 7;
}

// The other symbols the fonts lack, or hold only as a blank or as another symbol's shape.
struct Drawn {
  char32_t code;
  uint8_t rows8[8];
  uint8_t rows14[14];
};
constexpr Drawn kDrawn[] = {
    {0x25BA,  // black right-pointing pointer
     {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00},
     {0, 0, 0x80, 0xC0, 0xF0, 0xFC, 0xFE, 0xFC, 0xF0, 0xC0, 0x80, 0, 0, 0}},
    {0x25C4,  // black left-pointing pointer
     {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00},
     {0, 0, 0x02, 0x06, 0x1E, 0x7E, 0xFE, 0x7E, 0x1E, 0x06, 0x02, 0, 0, 0}},
    {0x25B2,  // black up-pointing triangle
     {0x00, 0x10, 0x38, 0x38, 0x7C, 0xFE, 0x00, 0x00},
     {0, 0, 0, 0x10, 0x38, 0x38, 0x7C, 0x7C, 0xFE, 0xFE, 0, 0, 0, 0}},
    {0x25BC,  // black down-pointing triangle
     {0x00, 0xFE, 0x7C, 0x38, 0x38, 0x10, 0x00, 0x00},
     {0, 0, 0, 0xFE, 0xFE, 0x7C, 0x7C, 0x38, 0x38, 0x10, 0, 0, 0, 0}},
    {0x00B6,  // pilcrow
     {0x7F, 0xDB, 0xDB, 0x7B, 0x1B, 0x1B, 0x1B, 0x00},
     {0, 0, 0x7F, 0xDB, 0xDB, 0xDB, 0x7B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0, 0}},
    {0x20A7,  // peseta
     {0xF0, 0xD8, 0xF4, 0xCE, 0xC4, 0xC5, 0xC2, 0x00},
     {0, 0, 0xF0, 0xD8, 0xD8, 0xF4, 0xCE, 0xC4, 0xC4, 0xC5, 0xC2, 0, 0, 0}},
    {0x2310,  // reversed not sign
     {0x00, 0x00, 0x00, 0xFE, 0xC0, 0xC0, 0x00, 0x00},
     {0, 0, 0, 0, 0, 0xFE, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0}},
    {0x221E,  // infinity
     {0x00, 0x00, 0x6C, 0x92, 0x92, 0x6C, 0x00, 0x00},
     {0, 0, 0, 0, 0, 0x6C, 0x92, 0x92, 0x92, 0x6C, 0, 0, 0, 0}},
    {0x2229,  // intersection
     {0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xC6, 0x00},
     {0, 0, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0}},
    {0x2261,  // identical to
     {0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0x00},
     {0, 0, 0, 0, 0xFE, 0, 0, 0xFE, 0, 0, 0xFE, 0, 0, 0}},
    {0x207F,  // superscript n
     {0xB0, 0xD8, 0xD8, 0xD8, 0x00, 0x00, 0x00, 0x00},
     {0, 0, 0xB0, 0xD8, 0xD8, 0xD8, 0xD8, 0, 0, 0, 0, 0, 0, 0}},
};

// Greek letters whose 8x8 glyphs in the font are copies of other characters (a box piece, a
// division sign); drawn here instead.
struct Repair {
  char32_t code;
  uint8_t rows8[8];
};
constexpr Repair kRepairs8[] = {
    {0x0393, {0xFE, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00}},  // capital gamma
    {0x03A9, {0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00}},  // capital omega
    {0x03B1, {0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00}},  // alpha
    {0x03C0, {0x00, 0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x00}},  // pi
    {0x03C6, {0x00, 0x10, 0x7C, 0xD6, 0xD6, 0x7C, 0x10, 0x00}},  // phi
};

bool Repaired(char32_t u, int rows, std::vector<uint8_t>& bits) {
  if (rows != 8) return false;
  for (const Repair& r : kRepairs8) {
    if (r.code != u) continue;
    bits.assign(r.rows8, r.rows8 + 8);
    return true;
  }
  return false;
}

bool OwnShape(char32_t u, int rows, std::vector<uint8_t>& bits) {
  for (const Box& box : kBoxes) {
    if (box.code != u) continue;
    const int mid = MiddleRow(rows);
    bits.assign(rows, 0);
    for (int r = 0; r < rows; ++r) {
      bits[r] = r < mid - 1    ? box.above
                : r == mid - 1 ? box.upper
                : r == mid     ? box.middle
                : r == mid + 1 ? box.lower
                               : box.below;
    }
    return true;
  }
  for (const Drawn& d : kDrawn) {
    if (d.code != u) continue;
    const uint8_t* src = rows == 8 ? d.rows8 : d.rows14;
    bits.assign(src, src + rows);
    return true;
  }
  return false;
}

bool IsBlank(const std::vector<uint8_t>& bits) {
  for (uint8_t b : bits) {
    if (b != 0) return false;
  }
  return true;
}

// The font's glyph for `u`, unless the font only borrows another character's shape for it
// (the glyph's own, first-listed code point is another character of the set) or holds a
// blank where a symbol belongs.
bool FontShape(const Font& font, char32_t u, std::vector<uint8_t>& bits) {
  auto it = font.byCode.find(u);
  if (it == font.byCode.end()) return false;
  const char32_t owner = font.primary[it->second];
  if (owner != u && host::UnicodeToCp437(owner).has_value()) return false;
  bits = font.glyphs[it->second];
  return u == ' ' || !IsBlank(bits);
}

void Emit(std::ostream& out, const char* name, const Font& font, int rows) {
  std::vector<std::vector<uint8_t>> table(256, std::vector<uint8_t>(rows, 0));
  for (int ch = 1; ch < 256; ++ch) {
    const char32_t u = host::Cp437ToUnicode(static_cast<uint8_t>(ch));
    std::vector<uint8_t>& bits = table[ch];
    if (Repaired(u, rows, bits) || FontShape(font, u, bits) || OwnShape(u, rows, bits)) continue;
    const char32_t alike = LookAlike(u);
    if (alike == 0 || !FontShape(font, alike, bits)) {
      std::cerr << "make_glyphs: no shape for character " << ch << "\n";
      std::exit(1);
    }
  }
  // Two characters drawn alike means a font borrowed a shape we did not catch.
  for (int a = 1; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      if (table[a] == table[b] && !IsBlank(table[a])) {
        std::cerr << "make_glyphs: characters " << a << " and " << b << " look alike\n";
        std::exit(1);
      }
    }
  }
  out << "alignas(16) const uint8_t " << name << "[256][" << rows << "] = {\n";
  for (const std::vector<uint8_t>& bits : table) {
    out << "  {";
    for (int r = 0; r < rows; ++r) out << (r ? "," : "") << static_cast<int>(bits[r]);
    out << "},\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_glyphs FONT8.psf FONT14.psf OUT.cpp\n";
    return 2;
  }
  Font f8, f14;
  if (!ReadPsf1(argv[1], f8) || f8.height != 8 || !ReadPsf1(argv[2], f14) || f14.height != 14) {
    std::cerr << "make_glyphs: cannot read the fonts\n";
    return 1;
  }
  std::ofstream out(argv[3]);
  out << "// Generated by make_glyphs from the console fonts; do not edit.\n"
         "#include \"host/glyphs.h\"\nnamespace host {\nnamespace {\n";
  Emit(out, "kGlyph8", f8, 8);
  Emit(out, "kGlyph14", f14, 14);
  out << "}  // namespace\n"
         "const uint8_t* Glyph8x8(uint8_t ch) { return kGlyph8[ch]; }\n"
         "const uint8_t* Glyph8x14(uint8_t ch) { return kGlyph14[ch]; }\n"
         "}  // namespace host\n";
  return out ? 0 : 1;
}
