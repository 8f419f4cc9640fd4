#pragma once

// Kept apart from namespace term: the terminfo header declares a struct of that name.
namespace terminfo {

// What the terminal's entry in the terminfo database says of it.
struct Description {
  bool found = false;         // TERM has an entry
  int colours = -1;           // its number of colours; -1 when it has none
  bool directColour = false;  // it takes 24-bit colours
};

// The entry for `term`, read through libtinfo; not found when there is none.
Description Read(const char* term);

}  // namespace terminfo
