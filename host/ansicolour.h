#pragma once

namespace host {

// The PC numbers its eight colours blue-first (black, blue, green, cyan, red, magenta, brown,
// white), a terminal red-first (black, red, green, yellow, blue, magenta, cyan, white). The
// two orders differ by swapping bits 0 and 2, so one mapping serves both ways; a bright PC
// colour (8-15) keeps its bit 3.
constexpr int PcToAnsiColour(int colour) {
  return (colour & 8) | ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}
constexpr int AnsiToPcColour(int colour) {
  return PcToAnsiColour(colour);
}

}  // namespace host
