#include "interpreter/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "host/base/utf8_bytes.h"
#include "interpreter/output.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

constexpr long long kFirstNs = 1'000'000'000;  // quiet this long before the line shows
constexpr long long kRedrawNs = 200'000'000;

Progress* gOwner = nullptr;
bool gShown = false;
bool gDrawing = false;  // the output the line waits for goes out first
long long gQuietSinceNs = 0;

// Standard error is a terminal that nothing else draws on while we work. Standard error is
// never redirected, so whether it is a terminal is asked once, not for every file of a COPY.
bool TerminalIsOurs() {
  static const bool errorsToTerminal = isatty(STDERR_FILENO) != 0;
  if (!errorsToTerminal) return false;
  struct stat out {};
  return fstat(STDOUT_FILENO, &out) != 0 || !(S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode));
}

// The first `columns` characters of `text`.
std::string_view FirstColumns(std::string_view text, size_t columns) {
  return text.substr(0, base::utf8::CharacterOffset(text, columns));
}

// One column less than the terminal has: writing the last column would wrap at once on some
// screens, and a wrapped line cannot be taken back.
size_t Width() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col < 2) return 79;
  return ws.ws_col - 1u;
}

void Erase() {
  if (!gShown) return;
  gShown = false;
  WriteAll(STDERR_FILENO, "\r\x1b[K");
  UnregisterProgressLine();  // after the erase: a signal in between erases once more
}

}  // namespace

Progress::Progress() {
  if (gOwner != nullptr || !TerminalIsOurs()) return;
  gOwner = this;
  active_ = true;
  gQuietSinceNs = MonotonicNs();
}

Progress::~Progress() {
  finish();
}

void Progress::finish() {
  if (!active_) return;
  active_ = false;
  Erase();
  gOwner = nullptr;
}

bool Progress::due() {
  if (!active_) return false;
  const long long now = MonotonicNs();
  return now - gQuietSinceNs >= kFirstNs && (!gShown || now - lastDrawnNs_ >= kRedrawNs);
}

// What the work printed and has not yet written comes first (whole lines, so the line
// starts a row of its own).
void Progress::draw(const ProgressLine& line) {
  gDrawing = true;
  Out().flush();
  gDrawing = false;
  const size_t width = Width();
  std::string text;
  const size_t figures = base::utf8::CharacterCount(line.figures);
  if (!line.name.empty() && figures + 2 < width) {
    text += FirstColumns(Visible(line.name), width - figures - 2);
    text += "  ";
  }
  text += FirstColumns(line.figures, width - base::utf8::CharacterCount(text));
  RegisterProgressLine(STDERR_FILENO);  // before: a signal that cuts the line erases it too
  WriteAll(STDERR_FILENO, "\r" + text + "\x1b[K");
  gShown = true;
  lastDrawnNs_ = MonotonicNs();
}

void MakeWayForOutput(int fd) {
  if (gOwner == nullptr || (fd != STDERR_FILENO && !isatty(fd))) return;
  Erase();
  if (!gDrawing) gQuietSinceNs = MonotonicNs();
}

std::string BytesDone(unsigned long long done, unsigned long long total) {
  std::string bytes = GroupDigits(done);
  if (total == 0) return bytes + " bytes";
  const auto percent = static_cast<unsigned long long>(
      done >= total ? 100.0 : static_cast<double>(done) * 100.0 / static_cast<double>(total));
  char head[8];
  snprintf(head, sizeof head, "%3llu%%  ", percent);
  return head + bytes + " of " + GroupDigits(total) + " bytes";
}

}  // namespace dircmd
