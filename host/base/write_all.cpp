/*
 * Loops over write until the data is used up, dropping from the front what each call took.
 */
#include "host/base/write_all.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace base {

int WriteAll(int fd, std::string_view data, const WriteAllOptions& options, std::size_t* written) {
  const auto stopped = [&] { return options.stop != nullptr && options.stop(); };
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) {
        // An interrupted write took no bytes, so the same data is offered again unless the caller
        // wants to stop.
        if (stopped()) return EINTR;
        continue;
      }
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && options.waitForRoom) {
        pollfd p{fd, POLLOUT, 0};
        // The result is ignored: after room, a timeout or a signal, the next write finds out.
        poll(&p, 1, 100);
        continue;
      }
      return errno;
    }
    if (n == 0) return EIO;  // no progress and no reason: retrying would spin
    data.remove_prefix(static_cast<std::size_t>(n));
    if (written != nullptr) *written += static_cast<std::size_t>(n);
    if (!data.empty() && stopped()) return EINTR;
  }
  return 0;
}

}  // namespace base
