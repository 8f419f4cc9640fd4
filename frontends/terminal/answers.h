#pragma once
// What a terminal says about itself: the window's size, and its answers to the queries sent at
// start. A number no real screen has is taken as not known, as a missing answer is.
#include "frontends/terminal/keys.h"
#include "frontends/terminal/render.h"

namespace term {

// The window's size as the terminal gives it (TIOCGWINSZ). Rows and columns are 0 when not
// known; the cell's size comes from the pixels, 0 when they are not known.
struct WindowSize {
  int rows = 0;
  int cols = 0;
  int cellWidthPx = 0;
  int cellHeightPx = 0;
};
WindowSize WindowSizeOf(unsigned rows, unsigned cols, unsigned xpixel, unsigned ypixel);

// The answers to the start-up queries, taken one event at a time.
class StartupAnswers {
 public:
  // `caps`: what the environment and the window's size told already.
  explicit StartupAnswers(const TermCaps& caps) : caps_(caps) {}
  // False for an event that answers none of the queries (a key typed meanwhile).
  bool take(const InputEvent& e);
  // The device attributes have come; every terminal answers them last.
  bool complete() const { return complete_; }
  // What the answers add: kitty graphics when their query worked (not through tmux), else
  // sixel when offered.
  TermCaps caps() const;

 private:
  TermCaps caps_;
  bool kitty_ = false;
  bool complete_ = false;
};

}  // namespace term
