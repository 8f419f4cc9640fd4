#pragma once
#include <sys/types.h>

#include <functional>
#include <memory>

namespace dircmd {

// What the copies learn of the file systems as they go, so that a clone or a kernel copy
// that they do not offer is not tried again for every file.
struct CopyMethods {
  bool clone = true;
  bool kernelCopy = true;
  std::unique_ptr<char[]> buffer;  // for plain reads and writes
};

struct CopyRequest {
  off_t expected = 0;  // what `in` held when it was opened; 0 for a file that tells no size
  // Exactly `expected` bytes: nothing after them is copied, and a source that ends before
  // is EIO. Otherwise the copy ends at the end of `in`, or where the kernel copies at
  // `expected` bytes: the caller finds a file that changed meanwhile.
  bool exact = false;
  bool fresh = false;        // `out` is a new empty file, which a clone of `in` may fill
  bool (*stop)() = nullptr;  // asked between pieces: true ends the copy with EINTR
  std::function<void(off_t copied)> progress;  // after each piece
};

// Copies the data of `in` from its position to `out` at its position; returns 0 or the errno
// of the failure, and in `copied` how much was copied, `readFailed` whether it was a read
// that failed. A reflink first (into a `fresh` file), then the kernel's own copy in pieces of
// about a tenth of a second (so that on a slow disk progress moves and a stop is seen soon,
// while a fast disk still copies in large ones), then plain reads and writes for file
// systems and devices that offer neither, and to tell a failed read from a failed write when
// the kernel's copy fails.
int CopyData(int in, int out, const CopyRequest& request, CopyMethods& methods, off_t& copied,
             bool& readFailed);

}  // namespace dircmd
