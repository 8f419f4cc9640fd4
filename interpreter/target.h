#pragma once
#include <sys/types.h>

#include <string>

#include "host/base/unique_fd.h"

namespace dircmd {

// A file that a command writes: COPY's target, or the output of `>` and `>>`. It stays the
// kind of thing it was:
// - A symbolic link is followed; the file it names (or would name) is written.
// - A new file, or a regular file with one name, is written under a temporary name beside
//   it; `commit` renames that into place. The old file is untouched until then, and the new
//   one has the old one's mode and, where the process may give it, its owner and group.
// - Anything else is written in place: a device, a FIFO, a file with several names (so every
//   name sees the new data), and every `>>`. A regular file written in place from its start
//   is cut to what was written only at `commit`.
// All paths are made absolute when the file is opened, so a command that changes the
// current directory still commits to the right place.
class TargetFile {
 public:
  TargetFile() = default;
  ~TargetFile() { discard(); }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Opens the host path for writing; `append` writes at its end. A new file gets `newMode`.
  // Returns 0 or the errno of the failure (EISDIR for a directory, EACCES for a read-only
  // file as IsReadOnlyFile has it).
  int open(const std::string& hostPath, bool append, mode_t newMode);
  bool isOpen() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // The data goes into a regular file written from its start (times may be set on it).
  bool regular() const { return regular_; }
  bool writtenBeside() const { return !temporary_.empty(); }

  // Puts what was written in place. A regular file written in place is cut to the end of
  // what was written, except after a command that failed without writing anything (so
  // "TYPE A > B", with B another name of A, cannot empty A). Returns 0 or the errno; on
  // failure a file written beside is removed and the old one stays.
  int commit(bool succeeded);
  // Removes a file written beside; what was written in place stays.
  void discard();

 private:
  base::UniqueFd fd_;
  std::string temporary_;  // empty when written in place
  std::string final_;
  bool cutAtCommit_ = false;
  bool regular_ = false;
};

}  // namespace dircmd
