#pragma once

#include <cstddef>
#include <string_view>

// Writing every byte: a write may take part of the bytes, be interrupted by a signal, or
// (on a descriptor that does not block) find no room.
namespace base {

struct WriteAllOptions {
  // Asked after a signal cut a write or after a partial write: true ends the loop with
  // EINTR, so that Ctrl+C ends a write that blocks on a pipe nobody reads.
  bool (*stop)() = nullptr;
  // On a descriptor that does not block, wait for room (a tenth of a second at a time)
  // instead of giving up with EAGAIN.
  bool waitForRoom = false;
};

// Returns 0, or the errno of the failure; `written` (when given) counts the bytes that did
// reach `fd`, so a caller can tell how much of a file's data is there.
int WriteAll(int fd, std::string_view data, const WriteAllOptions& options = {},
             std::size_t* written = nullptr);

}  // namespace base
