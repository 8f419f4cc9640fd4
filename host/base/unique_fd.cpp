#include "host/base/unique_fd.h"

#include <errno.h>
#include <unistd.h>

namespace base {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  const int fd = release();
  // The descriptor is gone even when close is interrupted: never close it twice.
  return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace base
