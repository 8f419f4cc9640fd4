#pragma once

namespace rt {

// A program label: a place that control goes to (the program defines its own, as positive
// numbers). Going to a place abandons everything that was running.
using Label = int;
inline constexpr Label kNoLabel = 0;
// Runtime-defined destinations: end the program through its EndProgram, or leave at once
// because the machine stopped (the test script ran out, the terminal went away).
inline constexpr Label kEndProgram = -1;
inline constexpr Label kHalt = -2;

// The one exception of the system: thrown by the error trap and the program's own jumps,
// caught only by the place loop at the top of the program.
struct PlaceJump {
  Label target = kNoLabel;
};

}  // namespace rt
