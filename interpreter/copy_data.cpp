#include "interpreter/copy_data.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "host/base/write_all.h"
#include "interpreter/output.h"

namespace dircmd {
namespace {

// The kernel copies in pieces of about a tenth of a second.
class Pieces {
 public:
  size_t next() {
    startNs_ = MonotonicNs();
    return size_;
  }
  void took() {
    const long long ns = MonotonicNs() - startNs_;
    if (ns < 50'000'000 && size_ < kLargest) size_ *= 2;
    if (ns > 200'000'000 && size_ > kSmallest) size_ /= 2;
  }

 private:
  static constexpr size_t kSmallest = 1 << 20;
  static constexpr size_t kLargest = 1 << 28;
  size_t size_ = 8 << 20;
  long long startNs_ = 0;
};

bool Unsupported(int err) {
  return err == EOPNOTSUPP || err == ENOTTY || err == EINVAL || err == EXDEV || err == ENOSYS ||
         err == EBADF;
}

}  // namespace

int CopyData(int in, int out, const CopyRequest& request, CopyMethods& methods, off_t& copied,
             bool& readFailed) {
  readFailed = false;
  copied = 0;
  const off_t expected = request.expected;
  const bool exact = request.exact;
  auto stopped = [&request] { return request.stop != nullptr && request.stop(); };
  auto advance = [&request, &copied] {
    if (request.progress) request.progress(copied);
  };
  // The end of the source: short of what an exact copy wants, it is a failure.
  auto ended = [&] { return exact && copied < expected ? EIO : 0; };
  if (exact && expected == 0) return 0;
  if (request.fresh && !exact && methods.clone) {  // a clone takes all of the file
    struct stat cloned {};
    if (ioctl(out, FICLONE, in) == 0 && fstat(out, &cloned) == 0) {
      copied = cloned.st_size;
      return 0;
    }
    if (Unsupported(errno)) methods.clone = false;
  }
  Pieces pieces;
  while (methods.kernelCopy) {
    if (stopped()) return EINTR;
    size_t want = pieces.next();
    if (expected > copied) want = std::min(want, static_cast<size_t>(expected - copied));
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, want, 0);
    pieces.took();
    if (n > 0) {
      copied += n;
      advance();
      if (copied == expected) return 0;  // a file that grew meanwhile fails as changed anyway
      continue;
    }
    if (n == 0) return ended();
    if (errno == EINTR) continue;
    if (Unsupported(errno)) methods.kernelCopy = false;
    break;
  }
  constexpr size_t kChunk = 256 << 10;  // what a slow disk or a pipe takes in a moment
  if (!methods.buffer) methods.buffer.reset(new char[kChunk]);
  for (;;) {
    if (stopped()) return EINTR;
    size_t want = kChunk;
    if (exact) want = std::min(want, static_cast<size_t>(expected - copied));
    ssize_t n = read(in, methods.buffer.get(), want);
    if (n == 0) return ended();
    if (n < 0) {
      if (errno == EINTR) continue;
      readFailed = true;
      return errno;
    }
    size_t written = 0;
    const int err =
        base::WriteAll(out, std::string_view(methods.buffer.get(), static_cast<size_t>(n)),
                       {.stop = request.stop}, &written);
    copied += static_cast<off_t>(written);
    if (err != 0) return err;
    advance();
    if (exact && copied == expected) return 0;
  }
}

}  // namespace dircmd
