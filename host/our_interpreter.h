#pragma once

namespace host {

// Without a COMSPEC the program could run no command: names our interpreter `dircmd` in
// COMSPEC, found beside the running executable when installed, or in the build tree's
// interpreter/ directory. A COMSPEC that is set and not empty is kept.
void NameOurInterpreter();

}  // namespace host
