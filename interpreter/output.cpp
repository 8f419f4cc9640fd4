#include "interpreter/output.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/base/write_all.h"
#include "interpreter/errors.h"
#include "interpreter/progress.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

constexpr size_t kFlushBytes = 256 * 1024;
constexpr long long kStaleNs = 50'000'000;

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

// A write blocks on a pipe nobody reads or a terminal held by flow control.
int WriteAll(int fd, std::string_view text) {
  return base::WriteAll(fd, text, {.stop = Interrupted});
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
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace dircmd
