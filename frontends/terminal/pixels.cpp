/*
 * Turns a frame of palette indices into the escape strings that show it as a picture, in one of
 * two ways. For sixel the caller first scales the rows it wants with `ScaleBand` and hands the
 * result to `EncodeSixel`, which relies on the indices being below 16. `EncodeKitty` instead sends
 * the frame at its own size as compressed RGB in Base64 and leaves the stretching over the cells
 * to the terminal. Nothing is kept between calls.
 */
#include "frontends/terminal/pixels.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace term {
namespace {

// Sixel: DCS with P2=1 (pixels not painted keep what is under them), then the raster
// attributes (aspect 1:1, width, height); colour registers as RGB in percent; ST ends it.
constexpr char kSixelStart[] = "\x1bP0;1;0q\"1;1;%d;%d";
constexpr char kSixelRegister[] = "#%d;2;%d;%d;%d";
constexpr char kSixelColour[] = "#%d";
constexpr char kSixelRepeat[] = "!%d%c";
constexpr char kSixelNextColour = '$';  // back to the start of the band
constexpr char kSixelNextBand = '-';
// ST: the end of a DCS or an APC.
constexpr std::string_view kStringTerminator = "\x1b\\";
// Kitty graphics (APC G): the first chunk transmits and places a zlib-packed RGB picture at
// the cursor without moving it; the chunks after it carry only whether more follow.
constexpr char kKittyFirstChunk[] = "\x1b_Ga=T,q=2,f=24,o=z,s=%d,v=%d,c=%d,r=%d,C=1,i=%d,p=1,m=%d;";
constexpr char kKittyNextChunk[] = "\x1b_Gm=%d;";

}  // namespace

IndexedImage ScaleBand(const host::Frame& frame, int width, int totalHeight, int y0, int rows) {
  IndexedImage image;
  image.width = width;
  image.height = rows;
  image.pixels.resize(static_cast<std::size_t>(width) * rows);
  std::vector<int> sourceX(static_cast<std::size_t>(width));
  // The source column depends only on x, so it is worked out once for all rows: from 640 to 1280
  // wide, column 1279 reads 639.
  for (int x = 0; x < width; ++x) sourceX[x] = x * frame.width / width;
  for (int y = 0; y < rows; ++y) {
    // Scaled against the whole picture's height, so a band holds the same rows as the full picture
    // would. The clamp covers rows at or past `totalHeight`: with 200 rows scaled to 400, row 400
    // would read 200 and gets 199.
    const int sy = std::min((y0 + y) * frame.height / totalHeight, frame.height - 1);
    const uint8_t* in = &frame.pixels[static_cast<std::size_t>(sy) * frame.width];
    uint8_t* out = &image.pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x) out[x] = in[sourceX[x]] & 15;
  }
  return image;
}

std::string EncodeSixel(const IndexedImage& image, const std::array<host::Rgb, 16>& colours,
                        int fromRow) {
  std::string out;
  char buf[64];
  std::snprintf(buf, sizeof buf, kSixelStart, image.width, image.height);
  out += buf;
  // Rounded down to a whole band, since sixel can only move by six rows: `fromRow` 16 gives 12,
  // and rows 12 to 15 are sent again.
  const int firstBand = fromRow / 6 * 6;
  bool used[16] = {};
  for (std::size_t i = static_cast<std::size_t>(firstBand) * image.width; i < image.pixels.size();
       ++i) {
    used[image.pixels[i]] = true;
  }
  for (int c = 0; c < 16; ++c) {
    if (!used[c]) continue;
    // Rounds to the nearest percent: 128 gives 12927 / 255 = 50, and 255 gives 100.
    auto pct = [](uint8_t v) { return (v * 100 + 127) / 255; };
    std::snprintf(buf, sizeof buf, kSixelRegister, c, pct(colours[c].r), pct(colours[c].g),
                  pct(colours[c].b));
    out += buf;
  }
  std::vector<uint8_t> bits(static_cast<std::size_t>(image.width));
  out.append(static_cast<std::size_t>(firstBand / 6), kSixelNextBand);
  for (int band = firstBand; band < image.height; band += 6) {
    // The last band may be short: a height of 16 leaves 4 rows at band 12. Reading six would run
    // past the pixels.
    const int bandRows = std::min(6, image.height - band);
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[c]) continue;
      bool any = false;
      for (int x = 0; x < image.width; ++x) {
        uint8_t b = 0;
        for (int r = 0; r < bandRows; ++r) {
          if (image.pixels[static_cast<std::size_t>(band + r) * image.width + x] == c) {
            b |= static_cast<uint8_t>(1 << r);
          }
        }
        bits[x] = b;
        any |= b != 0;
      }
      if (!any) continue;
      // Each further colour is drawn over the same six rows, so it must return to the left edge
      // first.
      if (!first) out += kSixelNextColour;
      first = false;
      std::snprintf(buf, sizeof buf, kSixelColour, c);
      out += buf;
      // Run-length coded: !n<char> for runs longer than three.
      int x = 0;
      while (x < image.width) {
        int run = 1;
        while (x + run < image.width && bits[x + run] == bits[x]) ++run;
        // Bit 0 is the top row of the band. Rows 0 and 2 set give 5, sent as character 68, 'D'; an
        // empty column is '?'.
        const char ch = static_cast<char>(63 + bits[x]);
        if (run > 3) {
          std::snprintf(buf, sizeof buf, kSixelRepeat, run, ch);
          out += buf;
        } else {
          out.append(static_cast<std::size_t>(run), ch);
        }
        x += run;
      }
    }
    if (band + 6 < image.height) out += kSixelNextBand;  // one after the last adds six rows
  }
  out += kStringTerminator;
  return out;
}

std::string Base64(const uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over gives two characters and "==", two give three and "=": the single byte 0x4D
  // becomes "TQ==".
  if (i < size) {
    uint32_t v = data[i] << 16;
    if (i + 1 < size) v |= data[i + 1] << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string EncodeKitty(const host::Frame& frame, const std::array<host::Rgb, 16>& colours,
                        int cols, int rows, int id) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(frame.width) * frame.height * 3);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const host::Rgb c = colours[frame.pixels[i] & 15];
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<uint8_t> packed(packedSize);
  // On success `packedSize` changes from the buffer's capacity to the bytes written, so it, not
  // `packed.size()`, bounds the data below. Level 1 favours speed over size.
  if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 1) !=
      Z_OK) {
    return {};
  }
  const std::string payload = Base64(packed.data(), packedSize);
  std::string out;
  char head[160];
  // A multiple of four, so no Base64 group is split between chunks.
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = 0; at < payload.size(); at += kChunk) {
    // A payload of exactly 4096 is a single chunk with m=0; 5000 gives one with m=1, then 904
    // characters with m=0.
    const bool more = at + kChunk < payload.size();
    if (at == 0) {
      std::snprintf(head, sizeof head, kKittyFirstChunk, frame.width, frame.height, cols, rows, id,
                    more ? 1 : 0);
    } else {
      std::snprintf(head, sizeof head, kKittyNextChunk, more ? 1 : 0);
    }
    out += head;
    out.append(payload, at, kChunk);
    out += kStringTerminator;
  }
  return out;
}

}  // namespace term
