#pragma once
#include <functional>
#include <optional>
#include <string>

#include "frontends/headless/headless.h"
#include "frontends/headless/screen.h"
#include "runtime/runtime.h"

namespace testsupport {

// A runtime on a fresh headless machine.
struct HeadlessRuntime {
  explicit HeadlessRuntime(host::Adapter adapter = host::Adapter::Vga)
      : pc(adapter), rt(pc.machine()) {}

  // The text of screen row `row`, counted from 1, all 80 characters.
  std::string Row(int row) { return host::ScreenLine(pc.video, row - 1); }
  // The console cursor as 1-based (row, column).
  std::pair<int, int> Cursor() const {
    return {rt.console.state().row + 1, rt.console.state().col + 1};
  }

  host::HeadlessMachine pc;
  rt::Runtime rt;
};

// Runs `step` with an error target armed. Returns the error number it raised, or nullopt
// when it returned normally; the trap is left ready for the next error.
std::optional<int> RaisedError(rt::Runtime& rt, const std::function<void()>& step);

// Runs `step` and returns where it jumped (kEndProgram, kHalt, a label), or nullopt.
std::optional<rt::Label> JumpOf(const std::function<void()>& step);

// `text` (plain ASCII) padded with blanks to a full screen row.
std::string Padded(const std::string& text);

}  // namespace testsupport
