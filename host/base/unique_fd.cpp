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
  if (fd_ >= 0 && fd_ != fd) {
    const int err = errno;  // of the call that gave `fd`, for the caller to read
    ::close(fd_);
    errno = err;
  }
  fd_ = fd;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  return ::close(release()) != 0 ? errno : 0;
}

}  // namespace base
