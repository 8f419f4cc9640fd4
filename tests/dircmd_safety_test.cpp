// dircmd on real files when things go wrong: targets that are links, devices and FIFOs, a
// full disk, signals in the middle of writing, a source that changes while it is copied,
// files without an end, and names that hold terminal controls.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dircmd_harness.h"
#include "tests/support/eventually.h"
#include "tests/support/protected_links.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace testsupport;

// Waits (up to 20 s) until `ready` holds; false when it never did.
template <typename F>
bool WaitFor(F ready) {
  return testsupport::Eventually(ready, std::chrono::seconds(20), std::chrono::milliseconds(10));
}

// What a text holds that a terminal would act on: bytes below 0x20 other than CR and LF, DEL,
// and the C1 controls written in UTF-8. Empty when it holds none.
std::string ControlsIn(const std::string& text) {
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F || c1) {
      found += "byte " + std::to_string(c) + " at " + std::to_string(i) + "; ";
    }
  }
  return found;
}

class SafetyTest : public DircmdTest {
 protected:
  // The temporary files of dircmd left anywhere below the directory.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> left;
    for (auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".dircmd-", 0) == 0) left.push_back(name);
    }
    return left;
  }

  // How long "dircmd /C line" takes here, in microseconds, when nothing stops it: signals
  // meant to land in the middle of a run are spread over that (and a little after it).
  long RunTime(const std::string& line) {
    const auto start = std::chrono::steady_clock::now();
    Result r = Run(line);
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
  }

  // "dircmd /C line" as Run does, with reads of files named *.unreadable failing part-way
  // (a disk with a bad block).
  Result RunPreloaded(const std::string& line) {
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan != nullptr ? asan : "";
    setenv("LD_PRELOAD", FAILING_READS_PATH, 1);
    setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
    Result r = Run(line);
    unsetenv("LD_PRELOAD");
    if (asan != nullptr) {
      setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    return r;
  }

  // The size of the file that process `pid` writes in the directory as its temporary (a
  // file without a name, or one named .dircmd-...), or -1 while it has none open.
  off_t TemporarySize(pid_t pid) const {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (auto& e : fs::directory_iterator(fds, ec)) {
      const std::string to = fs::read_symlink(e.path(), ec).string();
      if (to.rfind(dir_ + "/", 0) != 0) continue;
      const std::string name = to.substr(dir_.size() + 1);
      if (name.rfind(".dircmd-", 0) != 0 && name.find(" (deleted)") == std::string::npos) continue;
      struct stat st {};
      if (stat(e.path().c_str(), &st) == 0) return st.st_size;
    }
    return -1;
  }

  bool IsFifo(const std::string& name) const {
    struct stat st {};
    return lstat(P(name).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }

  // Starts "dircmd /C line" without a terminal, in a session of its own, without the
  // channel; its output and messages come on `out` and `err`.
  pid_t Start(const std::string& line, int& out, int& err) {
    int o[2], e[2];
    EXPECT_EQ(pipe2(o, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(e, O_CLOEXEC), 0);
    pid_t pid = StartPiped(-1, o[1], e[1], -1, {"/C", line});
    close(o[1]);
    close(e[1]);
    out = o[0];
    err = e[0];
    return pid;
  }

  // A FIFO in the directory and its reading end, opened without waiting for a writer.
  int MakeFifo(const std::string& name) {
    EXPECT_EQ(mkfifo(P(name).c_str(), 0644), 0);
    return open(P(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }

  // Runs "dircmd /C line" where FULL is a file system of its own (a small tmpfs in a private
  // mount namespace) holding keep.txt, full but for `freeBytes`. `after` lists FULL's files,
  // with the content of each but the filler, once dircmd has ended. False where mounting is
  // not allowed.
  bool RunOnFullDisk(const std::string& line, off_t freeBytes, Result& r, std::string& after) {
    MakeDir("full");
    int out[2], err[2], listing[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(listing, O_CLOEXEC), 0);
    // The one child forked by hand: the file system lives only in its mount namespace, so it
    // stays to list what dircmd left there, which takes more than async-signal-safe calls.
    pid_t pid = fork();
    if (pid == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
          mount("none", P("full").c_str(), "tmpfs", 0, "size=256k") != 0) {
        _exit(77);
      }
      WriteFile(P("full/keep.txt"), "original");
      int filler = open(P("full/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      static const char block[4096] = {};
      off_t size = 0;
      while (write(filler, block, sizeof block) == static_cast<ssize_t>(sizeof block)) {
        size += static_cast<off_t>(sizeof block);
      }
      if (ftruncate(filler, std::max<off_t>(0, size - freeBytes)) != 0) _exit(121);
      close(filler);
      pid_t run = StartPiped(-1, out[1], err[1], -1, {"/C", line});
      close(out[1]);
      close(err[1]);
      int wstatus = 0;
      waitpid(run, &wstatus, 0);
      std::vector<std::string> names;
      for (auto& e : fs::directory_iterator(P("full"))) {
        std::string name = e.path().filename().string();
        names.push_back(name == "filler" ? name : name + "=" + ReadFile(e.path()));
      }
      std::sort(names.begin(), names.end());
      std::string text;
      for (const std::string& n : names) text += n + "\n";
      ssize_t ignored = write(listing[1], text.data(), text.size());
      (void)ignored;
      _exit(StatusOf(wstatus));
    }
    close(out[1]);
    close(err[1]);
    close(listing[1]);
    r = Result{};
    after.clear();
    Drain({{out[0], &r.out}, {err[0], &r.err}, {listing[0], &after}});
    r.status = Reap(pid);
    return r.status != 77;
  }
};

// Links, names and the kinds of target, each written by COPY and by both redirections.
TEST_F(SafetyTest, ATargetStaysWhatItWas) {
  struct Kind {
    const char* what;
    const char* linkTo;  // T is a symbolic link with this text ('@': absolute, in the directory)
    const char* real;    // the file that holds the data
    const char* old;     // its content before, or null when it does not exist
    const char* other;   // another name of T, or null
  } kinds[] = {
      {"one name", nullptr, "T", "old data", nullptr},
      {"relative link", "data/real", "data/real", "old data", nullptr},
      {"absolute link", "@data/real", "data/real", "old data", nullptr},
      {"link to a link", "data/hop", "data/real", "old data", nullptr},
      {"dangling link", "data/gone", "data/gone", nullptr, nullptr},
      {"several names", nullptr, "T", "old data", "other"},
  };
  struct Writer {
    const char* line;
    bool append;
  } writers[] = {
      {"COPY new.txt T /Y", false}, {"TYPE new.txt > T", false}, {"TYPE new.txt >> T", true}};
  for (const Kind& k : kinds) {
    for (const Writer& w : writers) {
      const std::string what = std::string(k.what) + ", " + w.line;
      fs::remove_all(P("data"));
      fs::remove(P("T"));
      fs::remove(P("other"));
      MakeDir("data");
      Write("new.txt", "new data");
      ASSERT_EQ(symlink("real", P("data/hop").c_str()), 0);
      if (k.old != nullptr) Write(k.real, k.old);
      std::string linkText;
      if (k.linkTo != nullptr) {
        linkText = k.linkTo[0] == '@' ? P(k.linkTo + 1) : k.linkTo;
        ASSERT_EQ(symlink(linkText.c_str(), P("T").c_str()), 0);
      }
      if (k.other != nullptr) {
        ASSERT_EQ(link(P("T").c_str(), P(k.other).c_str()), 0);
      }

      Result r = Run(w.line);
      // A link that names nothing is not written through: it could make a file anywhere.
      const bool dangling = k.linkTo != nullptr && k.old == nullptr;
      if (dangling) {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_THAT(r.err, HasSubstr("not writing through dangling symlink")) << what;
        EXPECT_FALSE(Exists(k.real)) << what;
      } else {
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        const std::string expected =
            (w.append && k.old != nullptr ? k.old : "") + std::string("new data");
        EXPECT_EQ(ReadFile(P(k.real)), expected) << what;
      }
      if (k.other != nullptr) {
        EXPECT_EQ(ReadFile(P(k.other)), ReadFile(P(k.real))) << what;
      }
      if (k.linkTo != nullptr) {
        std::error_code ec;
        EXPECT_TRUE(fs::is_symlink(P("T"))) << what;
        EXPECT_EQ(fs::read_symlink(P("T"), ec).string(), linkText) << what;
      }
      EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << what;
    }
  }
}

TEST_F(SafetyTest, AReplacedFileKeepsItsModeAndOwner) {
  const bool root = geteuid() == 0;  // only root may give a file away
  const mode_t mask = umask(022);
  umask(mask);
  for (const char* line : {"COPY new.txt T /Y", "TYPE new.txt > T", "ECHO new > T"}) {
    Write("new.txt", "new");
    ASSERT_EQ(chmod(P("new.txt").c_str(), 0604), 0);
    Write("T", "old");
    ASSERT_EQ(chmod(P("T").c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(chown(P("T").c_str(), 65534, 65534), 0);
    }
    Result r = Run(line);
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    EXPECT_EQ(ReadFile(P("T")).substr(0, 3), "new") << line;
    struct stat st {};
    ASSERT_EQ(stat(P("T").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << line;
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u) << line;
      EXPECT_EQ(st.st_gid, 65534u) << line;
    }
  }
  // A new file: COPY gives it the source's mode, a redirection the usual one.
  struct Fresh {
    const char* line;
    const char* name;
    mode_t mode;
  } fresh[] = {{"COPY new.txt fresh1", "fresh1", 0604},
               {"TYPE new.txt > fresh2", "fresh2", 0666 & ~mask}};
  for (const Fresh& f : fresh) {
    Result r = Run(f.line);
    EXPECT_EQ(r.status, 0) << f.line << ": " << r.err;
    struct stat st {};
    ASSERT_EQ(stat(P(f.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, f.mode) << f.line;
    EXPECT_EQ(st.st_uid, geteuid()) << f.line;
  }
}

TEST_F(SafetyTest, FifosAndDevicesAreWrittenInPlace) {
  Write("a.txt", "alpha");
  // A FIFO's reader gets the data, asked or not, and the FIFO stays.
  for (const char* line :
       {"COPY a.txt pipe /Y", "COPY a.txt PIPE", "TYPE a.txt > pipe", "TYPE a.txt >> pipe"}) {
    fs::remove(P("pipe"));
    std::string got;
    int reader = MakeFifo("pipe");
    ASSERT_GE(reader, 0);
    Result r = Run(line, true, {{reader, &got}});
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    EXPECT_EQ(got, "alpha") << line;
    EXPECT_TRUE(IsFifo("pipe")) << line;
  }
  // A device node, made where we may: it stays a device.
  if (mknod(P("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    int probe = open(P("null").c_str(), O_WRONLY | O_CLOEXEC);  // not on a nodev mount
    if (probe >= 0) {
      close(probe);
      for (const char* line : {"COPY a.txt null /Y", "COPY a.txt NULL", "TYPE a.txt > null"}) {
        Result r = Run(line);
        EXPECT_EQ(r.status, 0) << line << ": " << r.err;
        struct stat st {};
        ASSERT_EQ(lstat(P("null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << line;
      }
    }
  }
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// NUL is the null device and CON the console wherever a path names them.
TEST_F(SafetyTest, NulIsTheNullDeviceInEveryPosition) {
  Write("a.txt", "alpha");
  Write("b.txt", "beta");
  MakeDir("sub");
  struct Case {
    const char* line;
    const char* report;   // in the output
    const char* created;  // a file that must exist (empty) afterwards, or null
  } cases[] = {
      {"COPY a.txt NUL", "1 File(s) copied", nullptr},
      {"COPY a.txt nul:", "1 File(s) copied", nullptr},
      {"COPY a.txt SUB\\NUL", "1 File(s) copied", nullptr},
      {"COPY *.txt NUL", "2 File(s) copied", nullptr},
      {"COPY NUL empty.txt", "1 File(s) copied", "empty.txt"},
      {"TYPE a.txt > sub\\NUL", "", nullptr},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, 0) << c.line << ": " << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.report)) << c.line << ": " << r.out;
    if (c.created != nullptr) {
      EXPECT_TRUE(Exists(c.created)) << c.line;
      EXPECT_EQ(ReadFile(P(c.created)), "") << c.line;
    }
    for (const char* name : {"NUL", "nul", "nul:", "sub/NUL", "sub/nul"}) {
      EXPECT_FALSE(Exists(name)) << c.line << " made " << name;
    }
  }
}

TEST_F(SafetyTest, CopyConTakesTheKeyboardUntilCtrlZ) {
  // Each key as the program types it, one per key wait; what follows ^Z on its line is not
  // part of the text.
  std::vector<std::string> keys;
  for (char k : std::string("hi\rx\x7fy\r\x1az\r")) keys.emplace_back(1, k);
  PtyResult r = RunPty({"/C", "COPY CON typed.txt"}, keys);
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_FALSE(r.starved) << r.screen;
  EXPECT_EQ(r.keyWaits, static_cast<int>(keys.size()));
  EXPECT_EQ(ReadFile(P("typed.txt")), "hi\ny\n");
  EXPECT_THAT(r.screen, HasSubstr("^Z"));
  EXPECT_THAT(r.screen, HasSubstr("1 File(s) copied"));

  // Ctrl+C makes nothing.
  PtyResult stopped = RunPty({"/C", "COPY CON stopped.txt"}, {"a", "\x03"});
  EXPECT_EQ(stopped.status, 1) << stopped.screen;
  EXPECT_FALSE(Exists("stopped.txt"));
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// A target name that another program makes while COPY writes the copy was never asked
// about: it is kept, and the file is refused.
TEST_F(SafetyTest, CopyKeepsATargetMadeWhileItCopied) {
  bool made = false;
  PtyResult r =
      RunPty({"/C", "COPY CON theirs.txt"}, {"h", "i", "\r", "\x1a", "\r"}, true, true, [&] {
        if (!made) Write("theirs.txt", "theirs");
        made = true;
      });
  EXPECT_EQ(r.status, 1) << r.screen;
  EXPECT_EQ(ReadFile(P("theirs.txt")), "theirs");
  EXPECT_THAT(r.screen, HasSubstr("theirs.txt"));
  EXPECT_THAT(r.screen, HasSubstr("Access denied - "));
  EXPECT_THAT(r.screen, HasSubstr("0 File(s) copied"));
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// A full disk fails the command with a message and keeps the file the output was meant to
// replace; nothing is left of the new one.
TEST_F(SafetyTest, AFullDiskKeepsTheOldFileAndSaysSo) {
  Write("big.txt", std::string(1 << 20, 'b'));
  struct Case {
    const char* line;
    off_t freeBytes;  // room left on the disk: some of the output fits
  } cases[] = {
      {"DIR > FULL\\keep.txt", 0},
      {"DIR|MORE > FULL\\keep.txt", 0},
      {"TYPE big.txt > FULL\\keep.txt", 64 * 1024},
      {"TYPE big.txt|MORE > FULL\\keep.txt", 64 * 1024},
      {"COPY big.txt FULL\\keep.txt /Y", 64 * 1024},
      {"COPY big.txt FULL", 64 * 1024},
  };
  for (const Case& c : cases) {
    Result r;
    std::string after;
    if (!RunOnFullDisk(c.line, c.freeBytes, r, after)) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_THAT(r.err, HasSubstr("Insufficient disk space")) << c.line << ": " << r.err;
    EXPECT_EQ(after, "filler\nkeep.txt=original\n") << c.line;
  }
}

// The device that is always full, where no mount can be made.
TEST_F(SafetyTest, AFullDeviceFailsTheCommand) {
  Write("big.txt", std::string(1 << 20, 'b'));
  std::vector<std::string> lines = {"DIR > \\dev\\full",          "DIR /W > \\DEV\\FULL",
                                    "TYPE big.txt > \\dev\\full", "TYPE big.txt|MORE > \\dev\\full",
                                    "TREE . > \\dev\\full",       "ECHO x > \\dev\\full"};
  // COPY onto a device of our own, so that no mistake can replace the system's node.
  if (mknod(P("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    int probe = open(P("full").c_str(), O_WRONLY | O_CLOEXEC);
    if (probe >= 0) lines.push_back("COPY big.txt full /Y");
    if (probe >= 0) close(probe);
  }
  for (const std::string& line : lines) {
    Result r = Run(line);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_THAT(r.err, HasSubstr("Insufficient disk space")) << line << ": " << r.err;
  }
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// At the prompt, a command whose output failed does not silence the ones after it.
TEST_F(SafetyTest, ThePromptCarriesOnAfterAFailedWrite) {
  PtyResult r = RunPty({}, {"DIR > \\dev\\full\r", "ECHO still here\r", "EXIT\r"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_THAT(r.screen, HasSubstr("Insufficient disk space"));
  EXPECT_THAT(r.screen, HasSubstr("\nstill here\r"));
}

// Ctrl+C, SIGTERM or SIGHUP while output is being written: the old file stays and no part
// of the new one is left. TYPE of the terminal gives output that stops in the middle.
TEST_F(SafetyTest, AnInterruptedRedirectionKeepsTheOldFile) {
  struct Case {
    const char* line;
    bool inProcess;  // its output reaches the file as it comes
  } cases[] = {{"TYPE \\dev\\tty > out.txt", true}, {"TYPE \\dev\\tty|MORE > out.txt", false}};
  for (const Case& c : cases) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string what = std::string(c.line) + ", signal " + std::to_string(sig);
      Write("out.txt", "old");
      int master = -1, slave = -1;
      ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      pid_t pid = StartOnTerminal(slave, -1, {"/C", c.line});
      close(slave);
      ASSERT_EQ(write(master, "partial\n", 8), 8);
      const bool started = WaitFor([&] {
        const off_t size = TemporarySize(pid);
        return c.inProcess ? size > 0 : size >= 0;
      });
      EXPECT_TRUE(started) << what;
      if (sig == SIGINT) {
        ASSERT_EQ(write(master, "\x03", 1), 1);  // Ctrl+C as typed
      } else {
        kill(pid, sig);
      }
      std::string screen;
      Drain({{master, &screen}});
      const int status = Reap(pid);
      EXPECT_NE(status, 0) << what;
      EXPECT_EQ(ReadFile(P("out.txt")), "old") << what;
      EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << what;
    }
  }
}

TEST_F(SafetyTest, CdWithARedirectionLeavesNoTemporaryFile) {
  MakeDir("sub");
  Write("out.txt", "old");
  Result r = Run("CD sub > out.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(P("out.txt")), "");  // CD with a path prints nothing
  EXPECT_FALSE(Exists("sub/out.txt"));
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// A source that changes between the first look and the end of the copy fails, and the old
// target stays: here it changes while the overwrite question waits for its answer.
TEST_F(SafetyTest, CopyFailsWhenItsSourceChanges) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
  } cases[] = {
      {"cut", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 10), 0); }},
      {"grown", [](const std::string& path) { WriteFile(path, std::string(200000, 'g')); }},
  };
  for (const Case& c : cases) {
    Write("src.txt", std::string(100000, 's'));
    Write("dst.txt", "old target");
    PtyResult r =
        RunPty({"/C", "COPY src.txt dst.txt"}, {"y"}, true, true, [&] { c.change(P("src.txt")); });
    EXPECT_EQ(r.status, 1) << c.what << r.screen;
    EXPECT_THAT(r.screen, HasSubstr("File changed during copy - src.txt")) << c.what << r.screen;
    EXPECT_THAT(r.screen, HasSubstr("0 File(s) copied")) << c.what << r.screen;
    EXPECT_EQ(ReadFile(P("dst.txt")), "old target") << c.what;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << c.what;
  }
}

// The same while the data moves: the copy into a FIFO waits for its reader, which cuts the
// source after the first bytes.
TEST_F(SafetyTest, CopyFailsWhenItsSourceIsCutWhileTheDataMoves) {
  constexpr size_t kSize = 4 << 20;
  Write("src.txt", std::string(kSize, 's'));
  int reader = MakeFifo("pipe");
  ASSERT_GE(reader, 0);
  int out = -1, err = -1;
  pid_t pid = Start("COPY src.txt pipe /Y", out, err);
  pollfd p{reader, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 20000), 1);
  char first[4096];
  ASSERT_GT(read(reader, first, sizeof first), 0);
  ASSERT_EQ(truncate(P("src.txt").c_str(), 10), 0);
  std::string got(first, sizeof first), output, messages;
  Drain({{reader, &got}, {out, &output}, {err, &messages}});
  EXPECT_EQ(Reap(pid), 1);
  EXPECT_THAT(messages, HasSubstr("File changed during copy - src.txt"));
  EXPECT_THAT(output, HasSubstr("0 File(s) copied"));
  EXPECT_LT(got.size(), kSize);
  EXPECT_TRUE(IsFifo("pipe"));
}

TEST_F(SafetyTest, TypeRefusesFifosAndSockets) {
  int reader = MakeFifo("pipe");
  ASSERT_GE(reader, 0);
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = P("sock");
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(sock, 1), 0);
  for (const char* line : {"TYPE pipe", "TYPE sock", "TYPE p*"}) {
    Result r = Run(line);  // the harness fails a run that hangs
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_THAT(r.err, HasSubstr("Access denied - ")) << line << ": " << r.err;
  }
  close(sock);
  close(reader);
}

// Ctrl+C ends a command that is blocked: writing into a FIFO nobody reads, in place or at
// the end of a pipeline whose stages did not get the signal, and an endless device.
TEST_F(SafetyTest, CtrlCEndsACommandThatBlocks) {
  Write("big.bin", std::string(1 << 20, 'x'));
  struct Case {
    const char* line;
    bool toGroup;  // Ctrl+C at a terminal reaches every process of the line; kill(1) only one
    bool fifo;     // blocked once the FIFO is full; else once output comes
  } cases[] = {
      {"COPY big.bin pipe /Y", true, true},
      {"TYPE big.bin > pipe", true, true},
      {"TYPE big.bin|MORE > pipe", false, true},
      {"TYPE \\dev\\zero", true, false},
  };
  for (const Case& c : cases) {
    fs::remove(P("pipe"));
    int reader = MakeFifo("pipe");
    ASSERT_GE(reader, 0);
    int out = -1, err = -1;
    pid_t pid = Start(c.line, out, err);
    std::string output, messages;
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    const bool blocked = WaitFor([&] {
      if (!c.fifo) {
        char buf[4096];
        return read(out, buf, sizeof buf) > 0;
      }
      int queued = 0;
      return ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity;
    });
    EXPECT_TRUE(blocked) << c.line;
    kill(c.toGroup ? -pid : pid, SIGINT);
    Drain({{out, &output}, {err, &messages}});
    EXPECT_EQ(Reap(pid), 1) << c.line;
    EXPECT_THAT(messages, HasSubstr("^C")) << c.line << ": " << messages;
    EXPECT_TRUE(IsFifo("pipe")) << c.line;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << c.line;
    close(reader);
  }
}

// A name cannot clear the screen, move the cursor or set colours: each control byte in it
// is shown as '?', in listings, in messages and in the overwrite question.
TEST_F(SafetyTest, NamesAreShownWithoutTheirControlBytes) {
  const std::string screenClearer = "z\x1b[2J\x1b[H NOTHING HERE\x1b[K";
  Write(screenClearer, "x");
  Write(
      "c\xc2\x9b"
      "31m",
      "c1");  // CSI as a UTF-8 C1 control
  MakeDir("d\x1b]0;title\x07");
  Write("d\x1b]0;title\x07/in\x1b[31m", "in");
  ASSERT_EQ(mkfifo(P("p\x1b[5m").c_str(), 0644), 0);
  MakeDir("sub");
  struct Case {
    const char* line;
    const char* shown;  // in the output or the messages
  } cases[] = {
      {"DIR", "z?[2J?[H NOTHING HERE?[K"},
      {"DIR /W", "[d?]0;title?]"},
      {"TREE . /F", "in?[31m"},
      {"COPY *.* sub", "Access denied - p?[5m"},
      {"DIR C*", "c?31m"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(ControlsIn(r.out), "") << c.line;
    EXPECT_EQ(ControlsIn(r.err), "") << c.line;
    EXPECT_THAT((r.out + r.err), HasSubstr(c.shown)) << c.line << ":\n" << r.out << r.err;
  }
  // The question names an existing target.
  PtyResult asked = RunPty({"/C", "COPY z* sub"}, {"y"});
  EXPECT_EQ(asked.status, 0) << asked.screen;
  EXPECT_THAT(asked.screen, HasSubstr("Overwrite"));
  EXPECT_EQ(ControlsIn(asked.screen), "") << asked.screen;

  // The prompt and CD name the current directory the same way.
  const std::string top = dir_;
  dir_ = P("d\x1b]0;title\x07");
  PtyResult prompt = RunPty({}, {"CD\r", "EXIT\r"});
  dir_ = top;
  EXPECT_EQ(prompt.status, 0) << prompt.screen;
  EXPECT_EQ(ControlsIn(prompt.screen), "") << prompt.screen;
  EXPECT_THAT(prompt.screen, HasSubstr("\\d?]0;title?>")) << prompt.screen;
  EXPECT_THAT(prompt.screen, HasSubstr("\\d?]0;title?\r")) << prompt.screen;
}

}  // namespace

// In a shared directory (sticky, everyone may write) a link that another user planted is
// followed only as the system allows, so its protection of such links holds: the victim's
// file stays, and a link that names nothing makes no file where it points.
TEST_F(SafetyTest, AForeignLinkInASharedDirectoryIsFollowedOnlyAsTheSystemAllows) {
  testsupport::ProtectedLinks protection;
  if (!protection.on()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  MakeDir("victim");
  Write("victim/notes.txt", "precious");
  Write("notes", "new data");
  MakeDir("src");
  Write("src/out.txt", "new data");
  if (!testsupport::ProtectedLinks::PlantForeignLink(P("shared"), "out.txt",
                                                     P("victim/notes.txt")) ||
      !testsupport::ProtectedLinks::PlantForeignLink(P("shared"), "new.txt",
                                                     P("victim/made.txt"))) {
    GTEST_SKIP() << "no link of another user can be made here";
  }
  for (const char* line : {"TYPE notes > shared\\out.txt", "TYPE notes >> shared\\out.txt",
                           "COPY notes shared\\out.txt /Y", "TYPE notes > shared\\new.txt",
                           "TYPE notes >> shared\\new.txt", "COPY notes shared\\new.txt /Y",
                           "COPY src\\*.txt shared /Y"}) {
    Result r = Run(line);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_THAT(r.err, HasSubstr("Access denied")) << line << ": " << r.err;
    EXPECT_EQ(ReadFile(P("victim/notes.txt")), "precious") << line;
    EXPECT_FALSE(Exists("victim/made.txt")) << line;
    EXPECT_TRUE(fs::is_symlink(P("shared/out.txt"))) << line;
  }
  // A link of our own there is ours to follow.
  ASSERT_EQ(symlink(P("victim/mine.txt").c_str(), P("shared/mine.txt").c_str()), 0);
  Write("victim/mine.txt", "old");
  Result r = Run("TYPE notes > shared\\mine.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(P("victim/mine.txt")), "new data");
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// The target directory is opened once: when it is swapped for a link while COPY runs, every
// file still goes into the directory the command began with.
TEST_F(SafetyTest, EveryFileOfACopyGoesIntoTheDirectoryItBeganWith) {
  constexpr int kFiles = 3000;
  MakeDir("src");
  MakeDir("dst");
  MakeDir("elsewhere");
  char name[32];
  for (int i = 0; i < kFiles; ++i) {
    snprintf(name, sizeof name, "src/f%04d", i);
    Write(name, "x");
  }
  int out = -1, err = -1;
  pid_t pid = Start("COPY src\\*.* dst", out, err);
  ASSERT_TRUE(WaitFor([&] { return Exists("dst/f0020"); }));
  ASSERT_EQ(rename(P("dst").c_str(), P("began").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", P("dst").c_str()), 0);
  const auto copiedWhenSwapped = std::distance(fs::directory_iterator(P("began")), {});
  std::string output, messages;
  Drain({{out, &output}, {err, &messages}});
  EXPECT_EQ(Reap(pid), 0) << messages;
  EXPECT_LT(copiedWhenSwapped, kFiles) << "the copy had ended before the swap";
  EXPECT_EQ(std::distance(fs::directory_iterator(P("began")), {}), kFiles);
  EXPECT_EQ(std::distance(fs::directory_iterator(P("elsewhere")), {}), 0);
}

// COPY and `>` from a current directory whose path is longer than the system takes at once.
TEST_F(SafetyTest, CopyAndRedirectionWorkDeeperThanPathMax) {
  const std::string part(200, 'd');
  int deep = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(deep, 0);
  std::vector<int> chain{deep};
  for (size_t length = dir_.size(); length <= PATH_MAX + 200; length += part.size() + 1) {
    ASSERT_EQ(mkdirat(chain.back(), part.c_str(), 0755), 0);
    chain.push_back(openat(chain.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(chain.back(), 0);
  }
  const int here = chain.back();
  int made = openat(here, "a.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(write(made, "deep data", 9), 9);
  close(made);
  auto contents = [here](const char* name) {
    std::string text(64, '\0');
    int fd = openat(here, name, O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? read(fd, text.data(), text.size()) : -1;
    if (fd >= 0) close(fd);
    return n >= 0 ? text.substr(0, static_cast<size_t>(n)) : "(none)";
  };
  for (const char* line : {"TYPE a.txt > b.txt", "COPY a.txt c.txt", "COPY a.txt sub"}) {
    if (std::string(line).find("sub") != std::string::npos) mkdirat(here, "sub", 0755);
    int o[2], e[2];
    ASSERT_EQ(pipe2(o, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(e, O_CLOEXEC), 0);
    SpawnOptions options = Dircmd({"/C", line});
    options.workDir.clear();
    options.workDirFd = here;
    options.out = o[1];
    options.err = e[1];
    pid_t pid = Spawn(options);
    close(o[1]);
    close(e[1]);
    std::string output, messages;
    Drain({{o[0], &output}, {e[0], &messages}});
    EXPECT_EQ(Reap(pid), 0) << line << ": " << messages;
  }
  EXPECT_EQ(contents("b.txt"), "deep data");
  EXPECT_EQ(contents("c.txt"), "deep data");
  EXPECT_EQ(contents("sub/a.txt"), "deep data");
  // Taken down from the bottom, as no path reaches it.
  for (size_t i = chain.size(); i-- > 1;) {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/a.txt"}) unlinkat(chain[i], name, 0);
    unlinkat(chain[i], "sub", AT_REMOVEDIR);
    close(chain[i]);
    EXPECT_EQ(unlinkat(chain[i - 1], part.c_str(), AT_REMOVEDIR), 0);
  }
  close(deep);
}

// A file written in place (it has several names, or a link leads to it) and a signal at any
// moment: it holds either all of its old content or all of the new, never new bytes
// followed by old ones.
TEST_F(SafetyTest, AnInterruptedWriteInPlaceLeavesTheOldOrTheNewContent) {
  const std::string older(3 << 20, 'o'), newer(2 << 20, 'n');
  Write("new.txt", newer);
  const char* lines[] = {"COPY new.txt T /Y", "TYPE new.txt > T", "COPY new.txt L /Y"};
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  srand(21);
  long spread[3] = {};
  for (int i = 0; i < 3; ++i) {
    Write("T", older);
    spread[i] = RunTime(lines[i]) * 6 / 5 + 1;
  }
  int runs = 0, mixed = 0, replaced = 0;
  for (int round = 0; round < 30; ++round) {
    for (int i = 0; i < 3; ++i) {
      const char* line = lines[i];
      Write("T", older);
      fs::remove(P("other"));
      fs::remove(P("L"));
      ASSERT_EQ(link(P("T").c_str(), P("other").c_str()), 0);
      ASSERT_EQ(symlink("T", P("L").c_str()), 0);
      int out = -1, err = -1;
      pid_t pid = Start(line, out, err);
      std::this_thread::sleep_for(std::chrono::microseconds(rand() % spread[i]));
      kill(pid, signals[round % 3]);
      std::string output, messages;
      Drain({{out, &output}, {err, &messages}});
      Reap(pid);
      const std::string now = ReadFile(P("T"));
      ++runs;
      if (now == newer) {
        ++replaced;
      } else if (now != older) {
        ++mixed;
        ADD_FAILURE() << line << ": " << now.size() << " bytes, neither old nor new";
      }
      EXPECT_EQ(fs::hard_link_count(P("T")), 2u) << line;  // still one file with both names
      EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << line;
    }
  }
  EXPECT_EQ(mixed, 0) << "of " << runs << " runs";
  EXPECT_GT(replaced, 0) << "no run got to its end: the signals all came too early";
  EXPECT_LT(replaced, runs) << "every run ended before its signal";
}

// Signals at random moments of COPY and `>`, SIGKILL too: no temporary of ours is ever left,
// and a target is either as it was or whole.
TEST_F(SafetyTest, NoSignalLeavesATemporaryBehind) {
  const std::string data(2 << 20, 'd');
  Write("big.txt", data);
  struct Case {
    const char* line;
    const char* target;
    bool replaces;  // an old file of that name is replaced
  } cases[] = {{"COPY big.txt new.txt", "new.txt", false},
               {"TYPE big.txt > new.txt", "new.txt", false},
               {"COPY big.txt old.txt /Y", "old.txt", true},
               {"TYPE big.txt > old.txt", "old.txt", true}};
  srand(22);
  const long spread = RunTime("COPY big.txt timed.txt") * 6 / 5 + 1;
  int runs = 0;
  for (int round = 0; round < 30; ++round) {
    for (const Case& c : cases) {
      // SIGKILL cannot be held: replacing a name takes two steps, and between them the
      // new file has a name of its own for a moment. A new target has no such moment.
      const int sig = c.replaces ? (round % 2 ? SIGTERM : SIGHUP) : (round % 3 ? SIGKILL : SIGTERM);
      fs::remove(P("new.txt"));
      Write("old.txt", "old");
      int out = -1, err = -1;
      pid_t pid = Start(c.line, out, err);
      std::this_thread::sleep_for(std::chrono::microseconds(rand() % spread));
      kill(pid, sig);
      std::string output, messages;
      Drain({{out, &output}, {err, &messages}});
      Reap(pid);
      ++runs;
      EXPECT_EQ(Temporaries(), std::vector<std::string>{}) << c.line << ", signal " << sig;
      if (Exists(c.target)) {
        const std::string now = ReadFile(P(c.target));
        EXPECT_TRUE(now == data || (c.replaces && now == "old"))
            << c.line << ": " << now.size() << " bytes";
      }
    }
  }
  EXPECT_EQ(runs, 120);
}

// A built-in command that fails knows it did: its output does not replace the target.
TEST_F(SafetyTest, AFailedCommandKeepsTheOldTarget) {
  Write("bad.unreadable", std::string(8192, 'r'));
  Write("good.txt", "good");
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"TYPE nonexist > B", "File not found"},
      {"TYPE good.txt nonexist > B", "File not found"},
      {"TYPE bad.unreadable > B", "Read fault error reading drive C"},
      {"TYPE bad.unreadable|MORE > B", "Read fault error reading drive C"},
      {"DIR nonexist > B", "File not found"},
  };
  for (const Case& c : cases) {
    for (bool existed : {true, false}) {
      const std::string what = std::string(c.line) + (existed ? ", B existed" : ", new B");
      fs::remove(P("B"));
      if (existed) Write("B", "old");
      Result r = RunPreloaded(c.line);
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_THAT(r.err, HasSubstr(c.message)) << what << ": " << r.err;
      if (existed) {
        EXPECT_EQ(ReadFile(P("B")), "old") << what;
      } else {
        EXPECT_FALSE(Exists("B")) << what;
      }
    }
  }
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// A source that cannot be read part-way is a read fault of its drive, told apart from a
// failed write, and the old target stays.
TEST_F(SafetyTest, ACopyWhoseSourceFailsIsAReadFault) {
  Write("bad.unreadable", std::string(8192, 'r'));
  MakeDir("dir");
  Write("dir/bad.unreadable", "old");
  for (const char* line : {"COPY bad.unreadable T /Y", "COPY *.unreadable dir /Y"}) {
    Write("T", "old");
    Result r = RunPreloaded(line);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_THAT(r.err, HasSubstr("Read fault error reading drive C")) << line << ": " << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("Write fault"))) << line;
    EXPECT_EQ(r.channel, std::string("C\x0b", 2)) << line;
    EXPECT_EQ(ReadFile(P("T")), "old") << line;
    EXPECT_EQ(ReadFile(P("dir/bad.unreadable")), "old") << line;
  }
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}
