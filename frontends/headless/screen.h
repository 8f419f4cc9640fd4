#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/video.h"

namespace host {

// What a test or a script sees of the display.
//
// Text: 25 lines of exactly 80 characters, code page 437 shown as UTF-8. In a graphics mode
// each cell shows the character text last put there (its glyph record), a blank where the
// cell was cleared, whatever has been drawn over it since.
std::vector<std::string> ScreenLines(const Frame& frame);
std::vector<std::string> ScreenLines(Video& video);
std::string ScreenLine(Video& video, int row);  // row 0-based
// The lines joined, each ended with '\n'.
std::string ScreenText(const Frame& frame);

// Attributes: 25 lines of 80 two-digit hex numbers (160 characters). Mode 0: the cell's
// attribute byte; graphics modes: the colour number text was drawn in, 00 where none.
std::vector<std::string> AttributeLines(const Frame& frame);

// The picture: graphics modes at their own size in the palette's colours (mode 2 black and
// white, mode 9 through the 16 registers); mode 0 drawn with the 8x14 glyphs at 640x350 in
// the 16 text colours of each cell's attribute.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row after row
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
Image RenderImage(const Frame& frame);

// PNG files through libpng. Both give an error text on failure.
bool WritePng(const Image& image, const std::string& path, std::string* error = nullptr);
bool WritePng(const Frame& frame, const std::string& path, std::string* error = nullptr);
std::optional<Image> ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace host
