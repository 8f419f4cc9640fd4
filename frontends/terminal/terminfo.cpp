// term.h defines macros named after the capabilities (lines, columns, ...): nothing else of
// ours is compiled with it.
#include "frontends/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace terminfo {

Description Read(const char* term) {
  Description description;
  if (term == nullptr || *term == '\0') return description;
  TERMINAL* const saved = cur_term;
  int error = 0;
  // With an error pointer it reports a missing entry instead of printing and exiting; fd -1
  // keeps it from looking at the terminal's size.
  if (setupterm(const_cast<char*>(term), -1, &error) != OK) {
    cur_term = saved;
    return description;
  }
  description.found = true;
  description.colours = tigetnum(const_cast<char*>("colors"));
  if (description.colours < 0) description.colours = -1;
  // RGB is ncurses' flag for direct colour, Tc the one tmux introduced.
  description.directColour = tigetflag(const_cast<char*>("RGB")) > 0 ||
                             tigetflag(const_cast<char*>("Tc")) > 0 ||
                             description.colours >= (1 << 24);
  del_curterm(cur_term);
  cur_term = saved;
  return description;
}

}  // namespace terminfo
