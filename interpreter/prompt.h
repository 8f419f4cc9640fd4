#pragma once

namespace dircmd {

// The interactive prompt: lines read from standard input and carried out until EXIT or the
// end of input. On a terminal each line is edited here, a key at a time (see DIRCMD /?).
// Returns the exit status.
int Interactive();

}  // namespace dircmd
