#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <string>

#include "host/base/unique_fd.h"

namespace dircmd {

// The directory a command writes its targets in, opened once: every target in it is made
// relative to it, so a directory that is swapped for a link meanwhile changes nothing, a
// command that changes the current directory still commits to the right place, and no
// path grows longer than the system takes (a current directory deeper than PATH_MAX works).
class TargetDirectory {
 public:
  // Opens the directory (followed as the system follows it). Returns 0 or the errno.
  int open(const std::string& hostPath);
  int fd() const { return fd_.get(); }
  // Whether a close on its file system can report a write that failed (a network or user
  // file system), so a file is checked by closing a copy of its descriptor before it is put
  // in place. Asked once.
  bool closeReportsWrites();

 private:
  base::UniqueFd fd_;
  int closeReports_ = -1;  // -1 until asked
};

// TargetFile::open's answer for a symbolic link that names nothing: it is not written
// through, as it could make a file anywhere the link points.
constexpr int kDanglingLink = -1;

// A file that a command writes: COPY's target, or the output of `>` and `>>`. It stays the
// kind of thing it was and leaves no file of its own behind. Output that `discard` drops
// (the caller's choice: a command cut short, a built-in command that failed) leaves no part
// of the new content in it; `commit` puts in place what was written, also for a command that
// failed (`succeeded` false: a host program's status is not ours to judge), but for a
// failed command that wrote nothing into a file written in place:
// - A new file, or a regular file with one name, is written as a file without a name in
//   its directory; `commit` gives it the name (replacing the old file in one step). The old
//   file is untouched until then, and the new one has the old one's mode and, where the
//   process may give it, its owner and group. Where the file system has no files without a
//   name, a temporary name beside it is used, known to the signal handlers before the file
//   is made.
// - A symbolic link is opened as the system follows it, so its protections for links in
//   shared directories apply; a link that names nothing is refused.
// - A regular file with several names, or one reached through a link, is written in place
//   so that every name sees the new data: the new content goes to a temporary first, and
//   `commit` copies it in and cuts the file to its length with the signals that end us held
//   until that is done, so a signal finds either the old content or the whole new one.
// - A device, a FIFO and every `>>` are written directly.
class TargetFile {
 public:
  TargetFile() = default;
  ~TargetFile() { discard(); }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Opens `name` in `dir` (which must stay open until the commit) for writing; `append`
  // writes at its end. A new file gets `newMode`. `known` is the name's lstat when the
  // caller has looked already, `absent` that it knows there is no such name. Returns 0, the
  // errno of the failure (EISDIR for a directory, EACCES for a read-only file as
  // IsReadOnlyFile has it, which is never written) or kDanglingLink.
  int open(TargetDirectory& dir, const std::string& name, bool append, mode_t newMode,
           const struct stat* known = nullptr, bool absent = false);
  // The same for a host path, its directory opened here.
  int open(const std::string& hostPath, bool append, mode_t newMode);
  // From now on an existing name is written only where it is (or leads to) a regular file:
  // anything else fails the open with EACCES, and a FIFO is not waited for. For a name the
  // user did not give himself, which may be a device that keeps nothing of what it takes.
  void acceptOnlyRegularFiles() { onlyRegular_ = true; }
  // A name that was free at the open and is taken at the commit (another program made it
  // meanwhile) is not replaced: `commit` fails with EEXIST. For a caller that asks before
  // it replaces a file.
  void keepNamesMadeMeanwhile() { keepMadeMeanwhile_ = true; }

  bool isOpen() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // The data goes into a regular file written from its start (times may be set on it).
  bool regular() const { return kind_ != Kind::Direct || regularDirect_; }
  // The data goes into a new empty file of our own, which a clone of the source may fill.
  bool fresh() const { return kind_ != Kind::Direct; }
  // The access and modification times the file gets at the commit.
  void setTimes(const timespec& accessed, const timespec& modified);

  // Puts what was written in place. After a command that failed without writing anything,
  // a file written in place keeps its old content (so "TYPE A > B", with B another name of
  // A, cannot empty A). Returns 0 or the errno; on failure the old file stays as it was,
  // but for a copy into a file in place that failed part-way, which is reported.
  int commit(bool succeeded);
  // Drops what was written; the target stays as it was (but for what `>>` and a device or
  // FIFO have taken already).
  void discard();

 private:
  enum class Kind { Direct, Beside, CopiedIn };
  int create(bool append, mode_t newMode);
  int openInPlace(bool append, mode_t newMode);
  int makeTemporary(int dirFd, mode_t mode);
  int commitBeside();
  int commitCopiedIn(bool succeeded);

  TargetDirectory ownDir_;  // for open by host path
  TargetDirectory* dir_ = nullptr;
  std::string name_;
  base::UniqueFd fd_;        // where the data goes: the target, or a temporary
  base::UniqueFd target_;    // CopiedIn: the target, opened where it is
  base::UniqueFd spareDir_;  // where a temporary goes when the target's directory takes none
  int temporaryDir_ = -1;    // the directory of a temporary that has a name
  std::string temporaryName_;
  Kind kind_ = Kind::Direct;
  bool regularDirect_ = false;
  bool replaces_ = false;  // Beside: an old file of the name is replaced
  bool haveTimes_ = false;
  bool onlyRegular_ = false;
  bool keepMadeMeanwhile_ = false;
  timespec times_[2]{};
};

// The message for a target that could not be opened or put in place: "not writing through
// dangling symlink" for a link that names nothing, "Access denied" for a directory, else as
// ReportWriteFailure gives it.
void ReportTargetFailure(int err);

}  // namespace dircmd
