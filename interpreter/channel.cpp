/*
 * Finds the descriptor of the starting program's channel in the environment anew on each call, so
 * no state is kept here.
 */
#include "interpreter/channel.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "host/base/channel.h"

namespace dircmd {
namespace {

int ChannelFd() {
  const char* value = getenv(base::kChannelVariable);
  if (value == nullptr || *value == '\0') return -1;
  char* end = nullptr;
  long fd = strtol(value, &end, 10);
  // `end` must have reached the terminator, so "3x" is refused; strtol saturates on overflow, so a
  // huge number fails the range test.
  if (*end != '\0' || fd < 0 || fd > 1 << 20) return -1;
  if (fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
  return static_cast<int>(fd);
}

}  // namespace

bool HaveChannel() {
  return ChannelFd() >= 0;
}

void SendOnChannel(std::string_view record) {
  int fd = ChannelFd();
  if (fd < 0) return;
  ssize_t ignored = write(fd, record.data(), record.size());
  (void)ignored;
}

void SignalKeyWait(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) return;
  SendOnChannel(std::string_view(&base::kChannelKeyWait, 1));
}

}  // namespace dircmd
