/*
 * Turns a Frame into text lines, attribute digits or an RGB picture, and carries pictures to and
 * from PNG files. Mode 0 is read from the character cells; other modes take text from the glyph
 * records and the picture from the pixels. The Video overloads fetch a frame and then go the same
 * way, and the Frame overload of WritePng renders first.
 */
#include "frontends/headless/screen.h"

#include <png.h>

#include <cstdio>

#include "host/cp437.h"
#include "host/glyphs.h"
#include "host/utf8.h"

namespace host {
namespace {

uint8_t CellChar(const Frame& frame, int index) {
  if (frame.mode == 0) return frame.cells[index].ch;
  const GlyphRecord& g = frame.glyphs[index];
  // A record without text still yields a blank, so that columns stay aligned.
  return g.hasText ? g.ch : ' ';
}

uint8_t CellAttribute(const Frame& frame, int index) {
  if (frame.mode == 0) return frame.cells[index].attr;
  const GlyphRecord& g = frame.glyphs[index];
  // Only the foreground is given, so text drawn in colour 12 shows as 0C.
  return g.hasText ? g.fg : 0;
}

void RenderText(const Frame& frame, Image& image) {
  const std::array<Rgb, 16> colours = FrameColours(frame);
  const auto stride = static_cast<std::size_t>(image.width);
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextCols; ++col) {
      const Cell cell = frame.cells[row * kTextCols + col];
      // The address is the cell's top left pixel: row 2, column 3 starts at 2 * 14 * 640 + 3 * 8 =
      // 17944. Attribute 0x1F paints colour 15 on colour 1; the background takes three bits, so
      // bit 7 has no effect on the picture.
      PaintGlyph(&image.pixels[static_cast<std::size_t>(row * 14) * stride + col * 8], stride,
                 cell.ch, 14, colours[cell.attr & 15], colours[(cell.attr >> 4) & 7]);
    }
  }
}

}  // namespace

std::vector<std::string> ScreenLines(const Frame& frame) {
  std::vector<std::string> lines;
  lines.reserve(kTextRows);
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int col = 0; col < kTextCols; ++col) {
      // A character outside ASCII takes several bytes, so a line's size() can exceed its 80
      // columns.
      utf8::Append(line, Cp437ToUnicode(CellChar(frame, row * kTextCols + col)));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ScreenLines(Video& video) {
  return ScreenLines(video.frame(false));
}

std::string ScreenLine(Video& video, int row) {
  // at() throws std::out_of_range for a row outside the screen, a negative one included, since it
  // converts to a huge index.
  return ScreenLines(video).at(row);
}

std::string ScreenText(const Frame& frame) {
  std::string text;
  for (const std::string& line : ScreenLines(frame)) text += line + '\n';
  return text;
}

std::vector<std::string> AttributeLines(const Frame& frame) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> lines;
  lines.reserve(kTextRows);
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int col = 0; col < kTextCols; ++col) {
      const uint8_t attr = CellAttribute(frame, row * kTextCols + col);
      line += kHex[attr >> 4];
      line += kHex[attr & 15];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

Image RenderImage(const Frame& frame) {
  Image image;
  if (frame.mode == 0) {
    image.width = kTextCols * 8;
    image.height = kTextRows * 14;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    RenderText(frame, image);
    return image;
  }
  image.width = frame.width;
  image.height = frame.height;
  image.pixels.resize(frame.pixels.size());
  const std::array<Rgb, 16> colours = FrameColours(frame);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    // The mask keeps the index inside the 16 colours whatever the pixel byte holds.
    image.pixels[i] = colours[frame.pixels[i] & 15];
  }
  return image;
}

bool WritePng(const Image& image, const std::string& path, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes;
  bytes.reserve(image.pixels.size() * 3);
  // Copying channel by channel gives the packed R, G, B order libpng expects, however Rgb is laid
  // out in memory. The row stride of 0 below means rows without padding.
  for (Rgb p : image.pixels) {
    bytes.push_back(p.r);
    bytes.push_back(p.g);
    bytes.push_back(p.b);
  }
  if (png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
    if (error) *error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool WritePng(const Frame& frame, const std::string& path, std::string* error) {
  return WritePng(RenderImage(frame), path, error);
}

std::optional<Image> ReadPng(const std::string& path, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    if (error) *error = png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  // Must stand between the two calls: the first sets the file's own format, and this one makes
  // libpng convert to three bytes a pixel, which PNG_IMAGE_SIZE then counts on.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
    if (error) *error = png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // Pixel 2 comes from bytes 6, 7 and 8.
    image.pixels[i] = Rgb{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  }
  return image;
}

}  // namespace host
