#pragma once

// A file descriptor with one owner, closed once when the owner goes: every return path of
// the code that opened it lets it go without a close of its own.
namespace base {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  int release();
  // Closes what is held (its result ignored) and holds `fd` instead. Keeps errno, so that
  // `fd.reset(open(...)); if (!fd) return errno;` reports the open.
  void reset(int fd = -1);
  // Closes what is held and reports how: 0, or the errno of a close that failed, which on
  // some file systems is the first word of a write that did not reach the disk. The
  // descriptor is gone either way (even after EINTR), so it is never closed twice.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace base
