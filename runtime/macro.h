#pragma once
#include <string_view>

namespace rt {

class Runtime;

struct MacroState {
  int colour = 15;
  int scale = 4;
  int angle = 0;
  float angleRadians = 0;
};

// The graphics macro language.
class Macro {
 public:
  explicit Macro(Runtime& rt) : rt_(rt) {}

  void DrawMacro(std::string_view text);

  // The colour a new display mode draws in.
  void SetColour(int colour) { state_.colour = colour; }

  const MacroState& state() const { return state_; }

 private:
  Runtime& rt_;
  MacroState state_;
};

}  // namespace rt
