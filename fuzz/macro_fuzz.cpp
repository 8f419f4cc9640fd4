// The graphics macro language: any text either draws or raises its error (5, or 7 when a
// fill runs out of room) and leaves the runtime usable; nothing is drawn in a colour the
// mode does not have. The input is cut at NUL bytes into macros drawn one after the other,
// so that the pen, colour, scale and angle carry from one to the next.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/headless/headless.h"
#include "fuzz/check.h"
#include "runtime/runtime.h"

using fuzz::Check;

namespace {

// A quarter of a million pixels: not worth tracing for coverage, and much faster without.
__attribute__((no_sanitize("coverage"))) uint8_t Highest(const std::vector<uint8_t>& pixels) {
  uint8_t highest = 0;
  for (uint8_t pixel : pixels) highest = pixel > highest ? pixel : highest;
  return highest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = (data[0] & 1) != 0 ? 2 : 9;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  host::HeadlessMachine pc;
  rt::Runtime rt(pc.machine());
  rt.graphics.SetDisplayMode(mode);
  constexpr rt::Label kTarget = 1;
  rt.trap.ArmErrorTarget(kTarget);
  for (;;) {
    const std::size_t cut = rest.find('\0');
    const std::string_view macro = rest.substr(0, cut);
    try {
      rt.macro.DrawMacro(macro);
    } catch (const rt::PlaceJump& jump) {
      Check(jump.target == kTarget, "an error goes to the armed target");
      const int error = rt.trap.ErrorNumber();
      Check(error == rt::err::IllegalFunctionCall || error == rt::err::OutOfMemory,
            "a macro raises only 5 or 7");
      rt.trap.EndErrorHandling();
    }
    Check(rt.graphics.state().mode == mode && pc.video.mode() == mode, "the mode stays");
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  const int highest = rt.graphics.state().highestColour;
  Check(Highest(pc.video.frame(false).pixels) <= highest, "every pixel is a colour of the mode");
  return 0;
}
