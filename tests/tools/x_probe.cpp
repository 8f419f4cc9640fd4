// What an X client shows that xdotool and xprop do not tell in a form to compare, on the
// display DISPLAY names. Usage:
//   x-probe icon WINDOW-ID  the window's _NET_WM_ICON: "W H" and then each 0xAARRGGBB pixel
//                           in hex, one a line
//   x-probe pointer         "shown" when the pointer's image has a visible pixel, else "hidden"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Icon(Display* display, Window window) {
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, icon, 0, 1 << 24, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) != Success ||
      data == nullptr || format != 32 || count < 2) {
    std::fprintf(stderr, "x-probe: the window has no icon\n");
    if (data) XFree(data);
    return 1;
  }
  // Format 32 comes as longs. The first icon is the one SDL set.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  const unsigned long width = values[0], height = values[1];
  std::printf("%lu %lu\n", width, height);
  for (unsigned long i = 0; i < width * height && 2 + i < count; ++i) {
    std::printf("%08lX\n", values[2 + i] & 0xFFFFFFFFul);
  }
  XFree(data);
  return 0;
}

int Pointer(Display* display) {
  int event = 0, error = 0;
  if (!XFixesQueryExtension(display, &event, &error)) {
    std::fprintf(stderr, "x-probe: no XFIXES\n");
    return 1;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (image == nullptr) return 1;
  bool visible = false;
  for (int i = 0; i < image->width * image->height && !visible; ++i) {
    visible = (image->pixels[i] >> 24) != 0;
  }
  XFree(image);
  std::printf("%s\n", visible ? "shown" : "hidden");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icon = argc == 3 && std::strcmp(argv[1], "icon") == 0;
  const bool pointer = argc == 2 && std::strcmp(argv[1], "pointer") == 0;
  if (!icon && !pointer) {
    std::fprintf(stderr, "usage: x-probe icon WINDOW-ID | x-probe pointer\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x-probe: cannot open the display\n");
    return 1;
  }
  const int status = icon ? Icon(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)))
                          : Pointer(display);
  XCloseDisplay(display);
  return status;
}
