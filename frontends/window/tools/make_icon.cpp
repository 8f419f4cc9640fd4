// make-icon: the desktop icon from a picture of the mode-9 title screen (as dirmgr-script
// writes it): the mountain and the panel's top under it, shown in the monitor's 4:3 shape,
// on the title's background in a square. Usage: make-icon TITLE.png ICON.png SIZE; with
// ICON.cpp in place of ICON.png, the icon as a source file for the window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontends/headless/screen.h"

namespace {

// The part of the 640x350 title that makes the icon, in picture pixels.
constexpr int kLeft = 176, kTop = 62, kRight = 398, kBottom = 160;
// A mode-9 pixel is this much taller than wide on the 4:3 monitor.
constexpr double kPixelAspect = (3.0 / 350.0) / (4.0 / 640.0);

// The icon as a source file for the window to set on itself: 0xAARRGGBB pixels, row after
// row, as win::WindowIcon takes them.
bool WriteSource(const host::Image& icon, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "make-icon: cannot write %s\n", path.c_str());
    return false;
  }
  std::fprintf(f,
               "// Made by make-icon from the mode-9 title, as the desktop entry's icon.\n"
               "#include <cstdint>\n\n#include \"frontends/window/window.h\"\n\n"
               "namespace {\nconstexpr uint32_t kPixels[] = {\n");
  for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
    const host::Rgb c = icon.pixels[i];
    std::fprintf(f, "0xFF%02X%02X%02X,%s", c.r, c.g, c.b, i % 8 == 7 ? "\n" : " ");
  }
  std::fprintf(f, "};\n}  // namespace\n\nextern const win::WindowIcon kWindowIcon{%d, kPixels};\n",
               icon.width);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make-icon TITLE.png ICON.png SIZE\n");
    return 2;
  }
  std::string error;
  const std::optional<host::Image> title = host::ReadPng(argv[1], &error);
  if (!title || title->width != 640 || title->height != 350) {
    std::fprintf(stderr, "make-icon: %s is no 640x350 picture %s\n", argv[1], error.c_str());
    return 1;
  }
  const int size = std::atoi(argv[3]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "make-icon: a size from 16 to 1024, not %s\n", argv[3]);
    return 2;
  }
  // The crop shown at its true shape, as wide as the icon and centred in it.
  const double scale = static_cast<double>(size) / (kRight - kLeft);
  const int shownHeight = static_cast<int>((kBottom - kTop) * kPixelAspect * scale + 0.5);
  const int top = (size - shownHeight) / 2;
  host::Image icon{
      size, size,
      std::vector<host::Rgb>(static_cast<std::size_t>(size) * size, title->at(kLeft, kTop))};
  for (int y = 0; y < shownHeight; ++y) {
    for (int x = 0; x < size; ++x) {
      // Each icon pixel is the average of the picture pixels it covers.
      const double x0 = kLeft + x / scale, x1 = kLeft + (x + 1) / scale;
      const double y0 = kTop + y / (scale * kPixelAspect);
      const double y1 = kTop + (y + 1) / (scale * kPixelAspect);
      double r = 0, g = 0, b = 0, area = 0;
      for (int py = static_cast<int>(y0); py < std::min<double>(y1, kBottom); ++py) {
        for (int px = static_cast<int>(x0); px < std::min<double>(x1, kRight); ++px) {
          const double w = (std::min<double>(px + 1, x1) - std::max<double>(px, x0)) *
                           (std::min<double>(py + 1, y1) - std::max<double>(py, y0));
          const host::Rgb c = title->at(px, py);
          r += w * c.r;
          g += w * c.g;
          b += w * c.b;
          area += w;
        }
      }
      if (area <= 0) continue;
      icon.pixels[static_cast<std::size_t>(top + y) * size + x] =
          host::Rgb{static_cast<uint8_t>(r / area + 0.5), static_cast<uint8_t>(g / area + 0.5),
                    static_cast<uint8_t>(b / area + 0.5)};
    }
  }
  const std::string out = argv[2];
  if (out.ends_with(".cpp")) return WriteSource(icon, out) ? 0 : 1;
  if (!host::WritePng(icon, argv[2], &error)) {
    std::fprintf(stderr, "make-icon: cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
