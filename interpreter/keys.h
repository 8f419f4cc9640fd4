#pragma once
#include <optional>

#include "host/key.h"

namespace dircmd {

// One key from the terminal `fd` (in KeyMode): a byte as typed, Escape as 27, or the key a
// terminal's sequence stands for (arrows, Home, End, Insert, Delete, PgUp, PgDn, F1 to F12)
// as its PC extended code. Any other sequence, and Alt with a key (Escape and the key at
// once), give Key::Extended(0), which is no key. A lone Escape is told from the start of a
// sequence by what follows it: the bytes already waiting, or arriving within a moment.
// nullopt at end of input or on Ctrl+C.
std::optional<host::Key> ReadKeyStroke(int fd);

}  // namespace dircmd
