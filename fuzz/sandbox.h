#pragma once
// A root of its own for a target that carries out commands: whatever path a fuzzed command
// line names, it can reach nothing of the machine. The new root is a small read-only file
// system in a mount namespace of this process, with a small scratch file system at /scratch;
// only the directories libFuzzer writes to (the first corpus directory and the artifacts'
// directory, from its command line) and the inputs it reads are bound in at their own paths.
// Nothing in it can be run and it has no device but /dev/null (and, when asked, terminals of
// its own), so a command line cannot start a program either. Only root may do this; elsewhere the
// target says so and does not carry out commands.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

namespace sandbox_detail {

inline bool Fail(const char* what) {
  std::fprintf(stderr, "dirmgr-fuzz: no sandbox (%s: %s); commands are not carried out\n", what,
               std::strerror(errno));
  return false;
}

// `path` bound at the same place under `root`: writable or not, never executable, a device
// only when asked.
inline bool Bind(const std::string& root, const std::string& path, bool writable,
                 bool device = false) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool dir = fs::is_directory(path, ec);
  const std::string at = root + path;
  fs::create_directories(dir ? fs::path(at) : fs::path(at).parent_path(), ec);
  if (!dir) {
    const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  if (mount(path.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  unsigned long flags = MS_REMOUNT | MS_BIND | MS_NOEXEC | MS_NOSUID;
  if (!device) flags |= MS_NODEV;
  if (!writable) flags |= MS_RDONLY;
  return mount(nullptr, at.c_str(), nullptr, flags, nullptr) == 0;
}

inline bool& Entered() {
  static bool entered = false;
  return entered;
}

}  // namespace sandbox_detail

// From LLVMFuzzerInitialize, with libFuzzer's arguments, which it reads afterwards: the
// paths among them are made absolute, as the current directory is then /scratch (also
// TMPDIR).
// With `terminals`, the root has pseudo-terminals of its own (/dev/ptmx and /dev/pts, a
// fresh instance that holds none of the machine's).
inline bool EnterSandbox(int argc, char** argv, bool terminals = false) {
  using sandbox_detail::Bind;
  using sandbox_detail::Fail;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Read before the root goes: what libFuzzer writes to and reads, as absolute paths.
  std::vector<std::pair<std::string, bool>> binds;  // path, writable
  static std::vector<std::string> absolute;         // the arguments libFuzzer reads later
  absolute.reserve(static_cast<std::size_t>(argc));
  bool firstCorpus = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string path;
    bool writable = false;
    if (arg.starts_with("-artifact_prefix=") || arg.starts_with("-exact_artifact_path=")) {
      const std::size_t eq = arg.find('=') + 1;
      const fs::path value = fs::absolute(std::string(arg.substr(eq)), ec);
      argv[i] = absolute.emplace_back(std::string(arg.substr(0, eq)) + value.string()).data();
      path = (value.has_filename() ? value.parent_path() : value).string();
      writable = true;
    } else if (!arg.starts_with("-")) {
      path = fs::absolute(std::string(arg), ec).string();
      argv[i] = absolute.emplace_back(path).data();
      writable = firstCorpus && fs::is_directory(path, ec);
      firstCorpus = firstCorpus && !writable;
    } else {
      continue;
    }
    if (!path.empty() && fs::exists(path, ec)) binds.emplace_back(path, writable);
  }
  // Commands that wait for a key find no terminal.
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  if (getuid() != 0) {
    errno = EPERM;
    return Fail("not root");
  }
  if (unshare(CLONE_NEWNS) != 0) return Fail("unshare");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Fail("private");
  // Mounted over a directory every system has, in this namespace only: nothing is left
  // behind outside.
  const std::string root = "/mnt";
  if (!fs::is_directory(root, ec)) return Fail(root.c_str());
  constexpr unsigned long kInert = MS_NOEXEC | MS_NOSUID | MS_NODEV;
  if (mount("dirmgr-fuzz", root.c_str(), "tmpfs", kInert, "size=1m,mode=0755") != 0) {
    return Fail("tmpfs");
  }
  for (const auto& [path, writable] : binds) {
    if (!Bind(root, path, writable)) return Fail(path.c_str());
  }
  // libFuzzer sends the output it silences there; the one device.
  if (!Bind(root, "/dev/null", true, true)) return Fail("/dev/null");
  if (terminals) {
    const std::string pts = root + "/dev/pts";
    fs::create_directories(pts, ec);
    if (mount("devpts", pts.c_str(), "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=0620") != 0 ||
        symlink("pts/ptmx", (root + "/dev/ptmx").c_str()) != 0) {
      return Fail("terminals");
    }
  }
  // The one place commands may change, small: a command that writes without end fills it
  // in a moment. The rest is read-only, so no command can move or remove the directories
  // that lead to what is bound in.
  const std::string scratch = root + "/scratch";
  if (mkdir(scratch.c_str(), 0755) != 0 ||
      mount("dirmgr-fuzz", scratch.c_str(), "tmpfs", kInert, "size=32m,mode=0755") != 0) {
    return Fail("scratch");
  }
  if (mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | kInert, nullptr) != 0) {
    return Fail("read-only root");
  }
  if (chdir(root.c_str()) != 0 || chroot(".") != 0) return Fail("chroot");
  if (chdir("/scratch") != 0) return Fail("scratch");
  setenv("TMPDIR", "/scratch", 1);
  setenv("PATH", "", 1);
  sandbox_detail::Entered() = true;
  return true;
}

inline bool InSandbox() {
  return sandbox_detail::Entered();
}

}  // namespace fuzz
