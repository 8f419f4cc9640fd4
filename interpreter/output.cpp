/*
 * Gathers standard output in one buffer and keeps messages on standard error in order with it.
 * Text goes from Output::write into the buffer, and flush hands it to WriteAll; Message and Say
 * flush first, then write directly. TerminalLines and WriteAll share gTerminal: while the kernel's
 * CR step is off, WriteAll adds the CRs itself. A failed flush leaves its errno in the Output,
 * which drops further text until takeError.
 */
#include "interpreter/output.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "host/base/write_all.h"
#include "interpreter/errors.h"
#include "interpreter/progress.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

constexpr size_t kFlushBytes = 256 * 1024;
// 50 ms, checked only when flushIfStale is called; no timer runs.
constexpr long long kStaleNs = 50'000'000;

// Takes an unsigned char because a signed one would make UTF-8 bytes negative, and so smaller than
// 0x20.
bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The terminal whose output processing a TerminalLines switched off.
struct TerminalOutput {
  bool changed = false;
  bool keep = false;
  termios saved{};
  bool addsReturns[3] = {};  // by descriptor: it writes to that terminal
};
TerminalOutput gTerminal;

// Runs from the destructor and again at exit; the first test makes the second run do nothing.
void RestoreTerminalOutput() {
  if (!gTerminal.changed) return;
  gTerminal.changed = false;
  for (bool& adds : gTerminal.addsReturns) adds = false;
  tcsetattr(STDOUT_FILENO, TCSANOW, &gTerminal.saved);
  UnregisterOutputModes();
}

// What the kernel's ONLCR did: CR before every LF, byte for byte.
std::string_view WithReturns(std::string_view text) {
  // The returned view points into this buffer and holds only until the next call.
  static std::string out;
  out.clear();
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string_view::npos; from = nl + 1) {
    out.append(text, from, nl - from);
    out += "\r\n";
  }
  out.append(text, from);
  return out;
}

}  // namespace

// A write blocks on a pipe nobody reads or a terminal held by flow control.
int WriteAll(int fd, std::string_view text) {
  if (fd >= 0 && fd <= STDERR_FILENO && gTerminal.addsReturns[fd]) text = WithReturns(text);
  return base::WriteAll(fd, text, {.stop = Interrupted});
}

TerminalLines::TerminalLines() {
  termios modes{};
  if (gTerminal.changed || gTerminal.keep || tcgetattr(STDOUT_FILENO, &modes) != 0) return;
  const tcflag_t flags = modes.c_oflag;
  if ((flags & OPOST) == 0 || (flags & ONLCR) == 0 || (flags & (OCRNL | ONOCR)) != 0) return;
  if (tcgetpgrp(STDOUT_FILENO) != getpgrp()) return;  // a change would stop us (SIGTTOU)
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0) return;
  static const bool restoredAtExit = std::atexit(RestoreTerminalOutput) == 0;
  if (!restoredAtExit) return;
  termios changed = modes;
  // With no other output flag set, OPOST can go as a whole; otherwise only ONLCR goes, and the
  // kernel keeps doing the rest.
  changed.c_oflag &= (flags & ~static_cast<tcflag_t>(OPOST | ONLCR)) == 0
                         ? ~static_cast<tcflag_t>(OPOST)
                         : ~static_cast<tcflag_t>(ONLCR);
  Out().flush();
  gTerminal.saved = modes;
  // Registered before the change, so that a fatal signal right after it can still bring the old
  // modes back.
  RegisterOutputModes(STDOUT_FILENO, modes);
  if (tcsetattr(STDOUT_FILENO, TCSANOW, &changed) != 0) {
    UnregisterOutputModes();
    return;
  }
  gTerminal.changed = changed_ = true;
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st {};
    // Standard error gets CRs only when it is the same terminal device; a pipe or another terminal
    // is left alone.
    gTerminal.addsReturns[fd] =
        fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == out.st_rdev && isatty(fd);
  }
}

TerminalLines::~TerminalLines() {
  if (!changed_) return;
  // Flushed while WriteAll still adds the CRs; later, the text would take the kernel's slow path.
  Out().flush();
  RestoreTerminalOutput();
}

void KeepTerminalOutputModes() {
  gTerminal.keep = true;
}

void Output::write(std::string_view text) {
  if (error_ != 0) return;
  if (buffer_.empty()) firstBufferedNs_ = MonotonicNs();
  buffer_.append(text);
  if (buffer_.size() >= kFlushBytes) flush();
}

void Output::lines(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    line(text.substr(0, nl));
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

const char* Output::lineEnd() {
  if (lineEnd_ == nullptr) lineEnd_ = LineEnd(fd_);
  return lineEnd_;
}

void Output::flush() {
  lineEnd_ = nullptr;
  if (!buffer_.empty()) MakeWayForOutput(fd_);
  if (error_ == 0 && !buffer_.empty()) error_ = WriteAll(fd_, buffer_);
  // Cleared after a failure too: the unwritten text is dropped, not tried again.
  buffer_.clear();
}

void Output::flushIfStale() {
  if (!buffer_.empty() && MonotonicNs() - firstBufferedNs_ > kStaleNs) flush();
}

Output& Out() {
  static Output out(STDOUT_FILENO);
  return out;
}

const char* LineEnd(int fd) {
  return isatty(fd) ? "\r\n" : "\n";
}

void Message(std::string_view text) {
  Out().flush();
  std::string line = Visible(std::string(text));
  line += LineEnd(STDERR_FILENO);
  MakeWayForOutput(STDERR_FILENO);
  WriteAll(STDERR_FILENO, line);
}

void Say(std::string_view text) {
  Out().flush();
  MakeWayForOutput(STDERR_FILENO);
  WriteAll(STDERR_FILENO, text);
}

void ReportWriteFailure(int err) {
  switch (err) {
    case 0:
    case EINTR:  // the line reports ^C
    case EPIPE:  // the reader has had what it wanted
      return;
    default:
      Message(ErrorText(err, "Path not found"));
  }
}

std::string Visible(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsControl(c)) {
      text[i] = '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      // C2 9B becomes a single ?, while C2 A0 stays, since A0 & E0 is A0.
      text.replace(i, 2, "?");  // U+0080 to U+009F
    }
  }
  return text;
}

long long MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string GroupDigits(unsigned long long value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 commas come at i = 1 and i = 4, with 6 and 3 digits left; i > 0 keeps 123456
    // from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace dircmd
