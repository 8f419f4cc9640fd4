#pragma once
// The system's protection of links in shared directories (fs.protected_symlinks: a link in
// a sticky, world-writable directory is followed only by its owner or the directory's),
// turned on for as long as a ProtectedLinks lives, where the machine lets a test do that.
// Tests that hold it take turns through a lock on the setting itself, so none turns it off
// under another.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class ProtectedLinks {
 public:
  ProtectedLinks() {
    lock_ = ::open(kSetting, O_RDONLY | O_CLOEXEC);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) return;
    old_ = Read();
    on_ = old_ == "1" || (Write("1") && Read() == "1");
  }
  ~ProtectedLinks() {
    if (on_ && old_ != "1") Write(old_);
    if (lock_ >= 0) ::close(lock_);  // lets the next one go
  }
  ProtectedLinks(const ProtectedLinks&) = delete;
  ProtectedLinks& operator=(const ProtectedLinks&) = delete;

  bool on() const { return on_; }

  // A shared directory as /tmp is one (sticky, everyone may write) at `path`, and in it a
  // link `name` to `to` that belongs to another user. False where that cannot be made.
  static bool PlantForeignLink(const std::string& path, const std::string& name,
                               const std::string& to) {
    ::mkdir(path.c_str(), 0777);
    const std::string link = path + "/" + name;
    return ::chmod(path.c_str(), 01777) == 0 && ::symlink(to.c_str(), link.c_str()) == 0 &&
           ::lchown(link.c_str(), 65534, 65534) == 0;
  }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  static std::string Read() {
    char buf[16] = {};
    const int fd = ::open(kSetting, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string value(buf, n > 0 ? static_cast<size_t>(n) : 0);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  static bool Write(const std::string& value) {
    const int fd = ::open(kSetting, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    ::close(fd);
    return ok;
  }

  int lock_ = -1;
  std::string old_;
  bool on_ = false;
};

}  // namespace testsupport
