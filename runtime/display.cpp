#include <bit>
#include <cstdint>

#include "runtime/graphics.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

// The aspect constants are stored bit patterns, not values computed at run time.
constexpr float FromBits(uint32_t bits) {
  return std::bit_cast<float>(bits);
}

}  // namespace

void Graphics::SetDisplayMode(int mode) {
  host::Video& video = rt_.video();
  // Modes 1, 7, 8 and 10 to 12 exist on some adapters but are never asked for; they are
  // refused like the numbers that name no mode at all.
  if (mode != 0 && mode != 2 && mode != 9) rt_.trap.Raise(err::IllegalFunctionCall);
  if (!video.canShow(mode)) rt_.trap.Raise(err::IllegalFunctionCall);

  ConsoleState& console = rt_.console.state();
  if (mode != video.mode()) {
    video.setMode(mode);
    console.attribute = 7;
    console.row = 0;
    console.col = 0;
  }
  video.setCursorVisible(false);
  video.setCursorPosition(console.row, console.col);

  state_.mode = mode;
  switch (mode) {
    case 2:
      state_.highestColour = 1;
      state_.aspect = FromBits(0x3ED55556);
      state_.inverseAspect = FromBits(0x4019999A);
      break;
    case 9:
      state_.highestColour = video.has64k() ? 3 : 15;
      state_.aspect = FromBits(0x3F3AE148);
      state_.inverseAspect = FromBits(0x3FAF5C28);
      break;
    default:
      state_.highestColour = 15;
      state_.aspect = 0;
      state_.inverseAspect = 0;
      break;
  }
  const int width = video.width();
  const int height = video.height();
  state_.clip = ClipRect{0, 0, width - 1, height - 1};
  state_.penX = static_cast<int16_t>(width / 2);
  state_.penY = static_cast<int16_t>(height / 2);
  console.foreground = static_cast<uint8_t>(state_.highestColour);
  rt_.macro.state().colour = state_.highestColour;
}

}  // namespace rt
