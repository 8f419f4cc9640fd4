#pragma once
#include <string>
#include <string_view>

namespace dircmd {

// What a progress line says: a name (cut to fit when the line is too long) and the figures.
struct ProgressLine {
  std::string name;
  std::string figures;
};

// The line that shows how far long work has got. Once the work has run for a second it is
// drawn on the terminal of standard error, rewritten in place a few times a second, and
// erased when the work ends, so that what stays on the screen is what the work printed.
//
// It is drawn only where nothing else writes on that terminal meanwhile: standard error is a
// terminal and standard output is no pipe (the reader of a pipe, MORE say, draws there).
// Whatever the interpreter writes to that terminal erases the line first (Output and
// Message see to it), and the line comes back only when the terminal has been quiet for a
// second, so text that is shown as it comes never flickers under it.
//
// One at a time: a second Progress while one is alive stays silent.
class Progress {
 public:
  Progress();   // the work starts now
  ~Progress();  // the line is erased
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Draws the line `line()` gives when it is due; otherwise costs a clock reading only.
  template <typename Line>
  void advance(Line&& line) {
    if (due()) draw(line());
  }
  // Erases the line; nothing more is drawn.
  void finish();

 private:
  bool due();
  void draw(const ProgressLine& line);

  bool active_ = false;
  long long lastDrawnNs_ = 0;
};

// Called before anything else is written to `fd`: when that is the progress line's terminal,
// the line is erased and its return put off for a second.
void MakeWayForOutput(int fd);

// "45%  1,234,567 of 2,743,000 bytes"; without a percentage when `total` is unknown (0).
std::string BytesDone(unsigned long long done, unsigned long long total);

}  // namespace dircmd
