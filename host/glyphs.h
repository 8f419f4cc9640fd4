#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// Glyph bitmaps of the PC character set: one byte per pixel row, bit 7 the leftmost pixel.
const uint8_t* Glyph8x8(uint8_t ch);   // 8 rows
const uint8_t* Glyph8x14(uint8_t ch);  // 14 rows
// The glyph for a cell of `cellHeight` rows: the 8x8 set for 8, the 8x14 set otherwise.
inline const uint8_t* GlyphOf(uint8_t ch, int cellHeight) {
  return cellHeight == 8 ? Glyph8x8(ch) : Glyph8x14(ch);
}

// Paints the glyph of `ch` over one 8 x `cellHeight` cell whose top left pixel is `out`,
// pixel rows `stride` apart: `fg` where a bit is set, `bg` elsewhere. Every picture draws
// its cells with this, whatever its pixels are (palette indices, colours, window pixels).
template <typename Pixel>
void PaintGlyph(Pixel* out, std::size_t stride, uint8_t ch, int cellHeight, Pixel fg, Pixel bg) {
  const uint8_t* bits = GlyphOf(ch, cellHeight);
  for (int line = 0; line < cellHeight; ++line, out += stride) {
    for (int bit = 0; bit < 8; ++bit) out[bit] = (bits[line] & (0x80 >> bit)) ? fg : bg;
  }
}

}  // namespace host
