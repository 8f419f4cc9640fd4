/*
 * Turns the runtime's jumps, thrown as PlaceJump, into optional return values that a test can
 * compare.
 */
#include "tests/support/headless_runtime.h"

namespace testsupport {

std::optional<int> RaisedError(rt::Runtime& rt, const std::function<void()>& step) {
  constexpr rt::Label kTarget = 1;
  const rt::Label before = rt.trap.ArmedTarget();
  rt.trap.ArmErrorTarget(kTarget);
  std::optional<int> raised;
  try {
    step();
  } catch (const rt::PlaceJump& jump) {
    // A jump to another label is not the armed error, so it goes on to the caller.
    if (jump.target != kTarget) throw;
    raised = rt.trap.ErrorNumber();
    rt.trap.EndErrorHandling();
  }
  rt.trap.ArmErrorTarget(before);
  return raised;
}

std::optional<rt::Label> JumpOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const rt::PlaceJump& jump) {
    return jump.target;
  }
  return std::nullopt;
}

std::string Padded(const std::string& text) {
  // Text of 80 characters or more comes back whole, not cut.
  std::string row = text;
  if (row.size() < 80) row.append(80 - row.size(), ' ');
  return row;
}

}  // namespace testsupport
