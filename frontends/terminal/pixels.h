#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/video.h"

namespace term {

// A picture of palette indices.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row after row
};

// The frame's picture scaled (nearest pixel) to `width` x `totalHeight`, and of that the
// `rows` rows from `y0` on.
IndexedImage ScaleBand(const host::Frame& frame, int width, int totalHeight, int y0, int rows);

// A sixel image (DCS q ... ST) with its 16 colour registers; unset pixels stay transparent.
// The bands of six rows above `fromRow` are sent empty, so what is there stays.
std::string EncodeSixel(const IndexedImage& image, const std::array<host::Rgb, 16>& colours,
                        int fromRow = 0);

// The whole frame for the kitty graphics protocol, placed at the cursor over `cols` x `rows`
// cells without moving the cursor; image `id` replaces what it showed before.
std::string EncodeKitty(const host::Frame& frame, const std::array<host::Rgb, 16>& colours,
                        int cols, int rows, int id);

std::string Base64(const uint8_t* data, std::size_t size);

}  // namespace term
