#include "interpreter/output.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace dircmd {
namespace {

constexpr size_t kFlushBytes = 256 * 1024;
constexpr long long kStaleNs = 50'000'000;

long long NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void Output::write(std::string_view text) {
  if (broken_) return;
  if (buffer_.empty()) firstBufferedNs_ = NowNs();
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
  if (!broken_ && !buffer_.empty() && !WriteAll(fd_, buffer_.data(), buffer_.size())) {
    broken_ = true;
  }
  buffer_.clear();
}

void Output::flushIfStale() {
  if (!buffer_.empty() && NowNs() - firstBufferedNs_ > kStaleNs) flush();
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
  std::string line(text);
  line += LineEnd(STDERR_FILENO);
  WriteAll(STDERR_FILENO, line.data(), line.size());
}

void Say(std::string_view text) {
  Out().flush();
  WriteAll(STDERR_FILENO, text.data(), text.size());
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
