#pragma once
#include <cstdint>

namespace host {

// Glyph bitmaps of the PC character set: one byte per pixel row, bit 7 the leftmost pixel.
const uint8_t* Glyph8x8(uint8_t ch);   // 8 rows
const uint8_t* Glyph8x14(uint8_t ch);  // 14 rows

}  // namespace host
