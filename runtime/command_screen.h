#pragma once
#include <memory>

namespace host {
class TerminalOutput;
}

namespace rt {

class Runtime;

// The screen a command's terminal output is drawn on: from the program's cursor, by the
// console's character rules, with the cursor shown. When it goes, the program's cursor and
// colours are back as they were. RunCommand opens one for each command; tests feed one
// directly to choose how the output is cut into pieces.
std::unique_ptr<host::TerminalOutput> OpenCommandScreen(Runtime& rt);

}  // namespace rt
