/*
 * Checks the small host helpers for text, paths, descriptors and writes, partly against real
 * files, pipes and signals. The text and path tests mostly run tables of cases that print their
 * input on failure, while the file tests work in a temporary directory held by a shared fixture.
 * The write tests combine a one-page pipe, a byte pattern and in some cases a slow reader thread,
 * so that partial writes, full pipes and lost bytes show up. There the write end must be closed
 * before the reader is joined.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/base/ascii.h"
#include "host/base/escape_delay.h"
#include "host/base/host_path.h"
#include "host/base/same_file.h"
#include "host/base/unique_fd.h"
#include "host/base/utf8_bytes.h"
#include "host/base/write_all.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The punctuation sits right beside the letter ranges: '`' is 0x60, just before 'a', and '{' is
// 0x7B, just after 'z', so a range that is off by one fails. Bytes from 0x80 up are negative where
// char is signed and must still come back unchanged.
TEST(AsciiUpper, ChangesOnlyAsciiLetters) {
  struct Case {
    char in, out;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'},       {'m', 'M'},       {'A', 'A'},       {'Z', 'Z'},
      {'`', '`'},   {'{', '{'},       {'@', '@'},       {'[', '['},       {'0', '0'},
      {'\0', '\0'}, {'\x84', '\x84'}, {'\xe4', '\xe4'}, {'\xff', '\xff'}, {'\x7f', '\x7f'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::AsciiUpper(c.in), c.out) << static_cast<int>(c.in);
  }
}

// The last case passes its length, because a string built from the bare literal would end at the
// zero byte.
TEST(AsciiUpper, Text) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"autoexec.bat", "AUTOEXEC.BAT"},
      {"MiXeD 1_2~3", "MIXED 1_2~3"},
      {"gr\xc3\xbc\xc3\x9f", "GR\xc3\xbc\xc3\x9f"},  // UTF-8 bytes stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(base::AsciiUpper(c.in), c.out) << c.in;
}

// ESCDELAY as curses programs read it: whole milliseconds; anything else keeps the default.
TEST(EscapeDelay, MillisecondsOrTheDefault) {
  using std::chrono::milliseconds;
  // 60000 is still taken, while 60001 falls back to 50. Null stands for an unset variable, as
  // getenv reports it. The twenty-digit value exceeds 64 bits, so it must be refused and not wrap
  // round.
  const struct {
    const char* value;
    int want;
  } cases[] = {{nullptr, 50},    {"", 50},      {"250", 250}, {"0", 0},
               {"60000", 60000}, {"60001", 50}, {"-5", 50},   {"25ms", 50},
               {" 25", 50},      {"abc", 50},   {"1e3", 50},  {"99999999999999999999", 50}};
  for (const auto& c : cases) {
    EXPECT_EQ(base::EscapeDelay(c.value, milliseconds(50)), milliseconds(c.want))
        << (c.value ? c.value : "(unset)");
  }
}

// Folding to upper case decides the order of the punctuation between the two letter ranges: '[' is
// 0x5B and 'z' counts as 'Z', 0x5A, so '[' comes later. Folding to lower case would turn that
// round. High bytes compare as unsigned, which puts 0xE4 after the letters.
TEST(CompareAsciiNoCase, OrdersByUpperCaseBytesThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"", "", 0},       {"abc", "ABC", 0},     {"abc", "abd", -1},
      {"ABD", "abc", 1}, {"ab", "abc", -1},     {"abc", "AB", 1},
      {"", "a", -1},     {"_", "a", 1},  // after the upper-case letters, though before 'a' in bytes
      {"a", "_", -1},    {"[", "z", 1},         {"z", "[", -1},
      {"\xe4", "z", 1},  {"a\xe4", "A\xe4", 0},
  };
  for (const Case& c : cases) {
    const int got = base::CompareAsciiNoCase(c.a, c.b);
    // Only the sign of the result counts, so it is reduced to -1, 0 or 1: -7 gives 0 - 1 = -1.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " / " << c.b;
  }
}

// Text counted and cut by character without being decoded: every byte but a continuation
// byte starts one, also where the bytes are no valid UTF-8.
TEST(Utf8Bytes, CharactersOfText) {
  struct Case {
    std::string text;
    size_t count;
    // With two stray continuation bytes before an x, character 0 starts at byte 2, and character
    // 1, which does not exist, gives the size, 3.
    size_t first, second;  // where characters 0 and 1 start
  } cases[] = {
      {"", 0, 0, 0},
      {"ab", 2, 0, 1},
      {"\xc3\xa4x", 2, 0, 2},                     // a 2-byte character
      {"\xe2\x82\xac\xf0\x9f\x98\x80", 2, 0, 3},  // 3 and 4 bytes
      {"\x80\x80x", 1, 2, 3},                     // continuation bytes alone start nothing
      {"\xffx", 2, 0, 1},                         // nor is a byte that starts no sequence continued
      {"\xc3", 1, 0, 1},                          // cut short: past the last character is the size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::utf8::CharacterCount(c.text), c.count) << c.text;
    EXPECT_EQ(base::utf8::CharacterOffset(c.text, 0), c.first) << c.text;
    EXPECT_EQ(base::utf8::CharacterOffset(c.text, 1), c.second) << c.text;
  }
}

// The cases are the first and last byte of each range. Bytes that cannot lead a sequence, 0x80 to
// 0xBF and 0xF8 to 0xFF, have length 1, so a scan that steps by the length still moves on.
TEST(Utf8Bytes, LeadAndContinuationBytes) {
  struct Case {
    unsigned char byte;
    bool continuation;
    size_t length;
  } cases[] = {
      {0x00, false, 1}, {0x7F, false, 1}, {0x80, true, 1},  {0xBF, true, 1},
      {0xC0, false, 2}, {0xDF, false, 2}, {0xE0, false, 3}, {0xEF, false, 3},
      {0xF0, false, 4}, {0xF7, false, 4}, {0xF8, false, 1}, {0xFF, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::utf8::IsContinuation(c.byte), c.continuation) << int{c.byte};
    EXPECT_EQ(base::utf8::SequenceLength(c.byte), c.length) << int{c.byte};
  }
}

// The split is at the last slash and drops only that one: "a//b" gives "a/" and "b". A slash that
// starts the path is kept as the root directory, a path without a slash lies in ".", and a
// trailing slash leaves an empty last component.
TEST(HostPath, DirectoryAndLastComponent) {
  struct Case {
    const char* path;
    const char* dir;
    const char* last;
  } cases[] = {
      {"a/b", "a", "b"}, {"b", ".", "b"},
      {"/b", "/", "b"},  {"/a/b/c", "/a/b", "c"},
      {"a/", "a", ""},   {"/", "/", ""},
      {"", ".", ""},     {"a//b", "a/", "b"},
      {"./x", ".", "x"}, {"a b/c d", "a b", "c d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::DirectoryOf(c.path), c.dir) << c.path;
    EXPECT_EQ(base::LastComponent(c.path), c.last) << c.path;
  }
}

// Empty entries keep their place in the search order: "/a::/b" gives three directories with "." in
// the middle. An empty list still gives one entry.
TEST(HostPath, SearchDirectoriesTakeAnEmptyEntryAsTheCurrentOne) {
  using Dirs = std::vector<std::string>;
  struct Case {
    const char* list;
    Dirs dirs;
  } cases[] = {
      {"", {"."}},
      {"/bin", {"/bin"}},
      {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
      {":/bin", {".", "/bin"}},
      {"/bin:", {"/bin", "."}},
      {"/a::/b", {"/a", ".", "/b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(base::SearchDirectories(c.list), c.dirs) << c.list;
}

// GoogleTest constructs a fixture for each test, so each has its own tmp_. The aliases give the
// file tests suite names of their own, since TEST and TEST_F cannot share one suite.
class TempDir : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name)) << text;
  }
  testsupport::TempDir tmp_{"base-test"};
  // Bound from tmp_, so it must stay declared after it.
  const fs::path& dir_ = tmp_.path();
};

using SameFileTest = TempDir;

// The files a and b hold the same text, so comparing contents would wrongly match them. Links are
// followed to the file itself, and a missing path matches nothing, not even itself.
TEST_F(SameFileTest, ByPaths) {
  write("a", "same text");
  write("b", "same text");
  fs::create_hard_link(path("a"), path("hard"));
  fs::create_symlink(path("a"), path("soft"));
  fs::create_directory(path("d"));
  struct Case {
    std::string x, y;
    bool same;
  } cases[] = {
      {"a", "a", true},   {"a", "hard", true},     {"soft", "a", true},
      {"a", "b", false},  {"a", "missing", false}, {"missing", "missing", false},
      {"d", "d/.", true}, {"d", ".", false},       {"d/..", ".", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::SameFile(path(c.x).c_str(), path(c.y).c_str()), c.same) << c.x << " " << c.y;
  }
}

TEST_F(SameFileTest, ByStatOfADescriptorAndAPath) {
  write("a", "x");
  write("b", "x");
  base::UniqueFd fd(open(path("a").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  // This record hides the open() function from here on, so the descriptor has to be opened above
  // it.
  struct stat open {
  }, same{}, other{};
  ASSERT_EQ(fstat(fd.get(), &open), 0);
  ASSERT_EQ(stat(path("a").c_str(), &same), 0);
  ASSERT_EQ(stat(path("b").c_str(), &other), 0);
  EXPECT_TRUE(base::SameFile(open, same));
  EXPECT_FALSE(base::SameFile(open, other));
  // Renamed after it was opened: still the file the descriptor reads.
  fs::rename(path("a"), path("c"));
  ASSERT_EQ(stat(path("c").c_str(), &same), 0);
  EXPECT_TRUE(base::SameFile(open, same));
}

// F_GETFD fails on a closed number. It tells only whether the number is in use, so a number reused
// by another file also counts as open.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceWhenItsOwnerGoes) {
  int n = -1;
  {
    base::UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    n = fd.get();
    ASSERT_GE(n, 0);
    EXPECT_TRUE(fd);
    EXPECT_TRUE(IsOpen(n));
  }
  EXPECT_FALSE(IsOpen(n));
  EXPECT_FALSE(base::UniqueFd().valid());
}

TEST(UniqueFd, MovesWithoutClosing) {
  base::UniqueFd kept;
  int n = -1;
  {
    base::UniqueFd first(open("/dev/null", O_RDONLY | O_CLOEXEC));
    n = first.get();
    base::UniqueFd second(std::move(first));
    EXPECT_EQ(first.get(), -1);  // NOLINT(bugprone-use-after-move): a moved-from owner is empty
    EXPECT_EQ(second.get(), n);
    kept = std::move(second);
  }
  EXPECT_EQ(kept.get(), n);
  EXPECT_TRUE(IsOpen(n));
  // Assigning over an owner closes what it held.
  kept = base::UniqueFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  // The new file is opened while kept still holds n, so it must get another number; the assignment
  // closes n afterwards.
  EXPECT_NE(kept.get(), n);
  EXPECT_TRUE(IsOpen(kept.get()));
  EXPECT_FALSE(IsOpen(n) && n != kept.get());
}

// Once the number belongs to another open, the second close, the reset and the destructor must all
// leave it alone, or they would close a file the owner does not hold.
TEST(UniqueFd, ANumberReusedAfterTheCloseIsNotClosedAgain) {
  base::UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int n = fd.get();
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(fd.valid());
  // The lowest free number: the one just closed.
  const int reused = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Without the reuse the checks below would prove nothing, so the test stops here.
  ASSERT_EQ(reused, n);
  EXPECT_EQ(fd.close(), 0);
  fd.reset();
  { base::UniqueFd gone(std::move(fd)); }
  EXPECT_TRUE(IsOpen(reused));
  ::close(reused);
}

TEST(UniqueFd, ReleaseAndReset) {
  base::UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int n = fd.get();
  fd.reset(n);  // the same number again: kept open
  EXPECT_TRUE(IsOpen(n));
  // Release gives the number up without closing it; the reset below takes it back into ownership.
  const int released = fd.release();
  EXPECT_EQ(released, n);
  EXPECT_FALSE(fd.valid());
  EXPECT_TRUE(IsOpen(n));
  fd.reset(released);
  const int other = open("/dev/null", O_RDONLY | O_CLOEXEC);
  fd.reset(other);
  EXPECT_FALSE(IsOpen(n));
  EXPECT_TRUE(IsOpen(other));
  // What the failed open said survives the close of what was held before.
  fd.reset(open("/no/such/directory/file", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(IsOpen(other));
}

// A pipe that holds one page, so every large write is taken in parts.
struct SmallPipe {
  SmallPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read.reset(fds[0]);
      write.reset(fds[1]);
      fcntl(fds[1], F_SETPIPE_SZ, 4096);
      // Read back because the kernel rounds the size up to whole pages: with 64 KiB pages this is
      // 65536.
      capacity = static_cast<size_t>(fcntl(fds[1], F_GETPIPE_SZ));
    }
  }
  base::UniqueFd read, write;
  size_t capacity = 0;
};

// The first bytes are a, h, o, v, c. As 7 and 26 have no common factor, the letters repeat only
// after 26 bytes, so a lost or doubled byte shifts what follows and the comparison fails.
std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i * 7 % 26);
  return out;
}

// Reads a little at a time, with pauses, until the writer's end is closed.
std::string ReadSlowly(int fd, size_t step) {
  std::string got;
  char buffer[4096];
  for (;;) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    const ssize_t n = ::read(fd, buffer, std::min(step, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    // Zero means that no write end is open any more; an error also ends the loop, with the bytes
    // read so far.
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

TEST(WriteAll, EveryByteReachesASlowReader) {
  for (size_t step : {1u, 100u, 4096u}) {
    SmallPipe p;
    ASSERT_TRUE(p.write.valid());
    // One byte per pause of at least 50 microseconds makes 6000 bytes take 0.3 seconds, where
    // 100000 would take 5. Both sizes exceed a 4096-byte pipe.
    const std::string data = Pattern(step == 1 ? 6000 : 100000);
    std::string got;
    std::thread reader([&] { got = ReadSlowly(p.read.get(), step); });
    size_t written = 0;
    const int err = base::WriteAll(p.write.get(), data, {}, &written);
    // The reader returns only when the write end is closed, so joining it first would wait for
    // ever.
    p.write.reset();
    reader.join();
    EXPECT_EQ(err, 0) << step;
    EXPECT_EQ(written, data.size()) << step;
    // Compared inside EXPECT_TRUE to keep up to 100000 bytes out of a failure message.
    EXPECT_TRUE(got == data) << "step " << step << ": " << got.size() << " bytes arrived";
  }
}

TEST(WriteAll, ANonBlockingPipeWaitsForRoomOnlyWhenAsked) {
  const std::string data = Pattern(100000);
  {
    SmallPipe p;
    fcntl(p.write.get(), F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // Nobody reads here, so the pipe fills and stays full: with a capacity of 4096, that many of
    // the 100000 bytes go in before EAGAIN.
    EXPECT_EQ(base::WriteAll(p.write.get(), data, {}, &written), EAGAIN);
    EXPECT_EQ(written, p.capacity);  // what did go in is counted
  }
  {
    SmallPipe p;
    fcntl(p.write.get(), F_SETFL, O_NONBLOCK);
    std::string got;
    std::thread reader([&] { got = ReadSlowly(p.read.get(), 1000); });
    size_t written = 0;
    const int err = base::WriteAll(p.write.get(), data, {.waitForRoom = true}, &written);
    p.write.reset();
    reader.join();
    EXPECT_EQ(err, 0);
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(got == data) << got.size() << " bytes arrived";
  }
}

TEST(WriteAll, AReaderThatWentAwayIsTheErrorAndNotSuccess) {
  SmallPipe p;
  p.read.reset();
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  // By default SIGPIPE would end the whole test process; while it is ignored, the write fails with
  // EPIPE instead.
  sigaction(SIGPIPE, &ignore, &old);
  size_t written = 0;
  EXPECT_EQ(base::WriteAll(p.write.get(), "text", {}, &written), EPIPE);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(base::WriteAll(p.write.get(), "", {}, &written), 0);  // nothing to write
  sigaction(SIGPIPE, &old, nullptr);
}

// Set by the handler and read through Signalled, the stop callback.
std::atomic<bool> gSignalled{false};
void OnSignal(int) {
  gSignalled = true;
}
bool Signalled() {
  return gSignalled;
}

// A signal that interrupts a write blocked on a full pipe: with `stop` saying so, the loop
// ends with EINTR and counts what went in; without, it goes on once the reader drains.
TEST(WriteAll, ASignalEndsABlockedWriteOnlyWhenStopSaysSo) {
  struct sigaction sa {
  }, old{};
  sa.sa_handler = OnSignal;  // no SA_RESTART: the blocked write returns EINTR
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, &old);
  const std::string data = Pattern(50000);
  for (bool stopping : {true, false}) {
    gSignalled = false;
    SmallPipe p;
    // Taken outside the lambda, where it names the thread that writes; inside, it would name the
    // helper.
    const pthread_t writer = pthread_self();
    std::string got;
    std::atomic<bool> done{false};
    // When stopping, the helper never reads, so the full pipe leaves the signal as the only way
    // out of the write. Otherwise it sends three signals, 20 ms apart, and only then starts to
    // read.
    std::thread other([&] {
      // Several signals, so that one surely finds the write blocked.
      for (int i = 0; stopping ? !done : i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(writer, SIGUSR1);
      }
      if (!stopping) got = ReadSlowly(p.read.get(), 4096);
    });
    size_t written = 0;
    const int err =
        base::WriteAll(p.write.get(), data, {.stop = stopping ? Signalled : nullptr}, &written);
    // Must come before the join, since the stopping helper goes on signalling until it sees this.
    done = true;
    if (stopping) {
      EXPECT_EQ(err, EINTR);
      EXPECT_GT(written, 0u);
      EXPECT_LT(written, data.size());
      p.write.reset();
      other.join();
    } else {
      p.write.reset();
      other.join();
      EXPECT_EQ(err, 0);
      EXPECT_EQ(written, data.size());
      EXPECT_TRUE(got == data) << got.size() << " bytes arrived";
    }
  }
  // Put back only after the helpers are joined: a late SIGUSR1 under the default action would end
  // the process.
  sigaction(SIGUSR1, &old, nullptr);
}

using HostPathTest = TempDir;

TEST_F(HostPathTest, IsDirectoryFollowsLinksAndTellsWhyNot) {
  fs::create_directory(dir_ / "dir");
  write("file", "x");
  fs::create_directory_symlink(dir_ / "dir", dir_ / "to-dir");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");
  struct Case {
    const char* name;
    bool directory;
    int error;  // errno when it is none
  } cases[] = {
      {"dir", true, 0},           {"to-dir", true, 0},         {"file", false, ENOTDIR},
      {"missing", false, ENOENT}, {"dangling", false, ENOENT}, {"file/x", false, ENOTDIR},
  };
  for (const Case& c : cases) {
    // Cleared first, because success leaves errno as it was and an old value would look like a
    // failure.
    errno = 0;
    EXPECT_EQ(base::IsDirectory(path(c.name)), c.directory) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;  // untouched for a directory
  }
}

// What the local disk does with the rename's own flag; the stand-ins for file systems
// without it take the same cases.
TEST_F(HostPathTest, RenameWithoutReplacingKeepsAnExistingName) {
  // The error number is the return value itself. A plain rename would replace "taken" without
  // complaint, so both files are read again after the refusal.
  write("a", "first");
  write("taken", "keep me");
  fs::create_directory(dir_ / "dir");
  EXPECT_EQ(
      base::RenameWithoutReplacing(AT_FDCWD, path("a").c_str(), AT_FDCWD, path("taken").c_str()),
      EEXIST);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "taken"), "keep me");
  EXPECT_EQ(testsupport::ReadFile(dir_ / "a"), "first");
  EXPECT_EQ(base::RenameWithoutReplacing(AT_FDCWD, path("a").c_str(), AT_FDCWD, path("b").c_str()),
            0);
  EXPECT_FALSE(fs::exists(dir_ / "a"));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "b"), "first");
  EXPECT_EQ(
      base::RenameWithoutReplacing(AT_FDCWD, path("dir").c_str(), AT_FDCWD, path("moved").c_str()),
      0);
  EXPECT_TRUE(fs::is_directory(dir_ / "moved"));
  EXPECT_EQ(
      base::RenameWithoutReplacing(AT_FDCWD, path("none").c_str(), AT_FDCWD, path("c").c_str()),
      ENOENT);
}

// For "tool" the search passes a, where the file has no execute permission, and b, where the name
// is a directory, whose execute bits alone would let it through, and ends in c. A name found
// nowhere gives an empty string.
TEST_F(HostPathTest, FindExecutableTakesTheFirstDirectoryThatRunsTheName) {
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  fs::create_directory(dir_ / "c");
  fs::create_directory(dir_ / "b" / "tool");  // a directory is not run
  write("a/tool", "not executable");
  write("c/tool", "#!/bin/sh\n");
  ASSERT_EQ(chmod(path("c/tool").c_str(), 0755), 0);
  write("a/other", "#!/bin/sh\n");
  ASSERT_EQ(chmod(path("a/other").c_str(), 0755), 0);
  const std::vector<std::string> dirs = {path("a"), path("b"), path("c")};
  EXPECT_EQ(base::FindExecutable(dirs, "tool"), path("c") + "/tool");
  EXPECT_EQ(base::FindExecutable(dirs, "other"), path("a") + "/other");
  EXPECT_EQ(base::FindExecutable(dirs, "none"), "");
  EXPECT_TRUE(base::IsExecutableFile(path("c/tool")));
  EXPECT_FALSE(base::IsExecutableFile(path("a/tool")));
  EXPECT_FALSE(base::IsExecutableFile(path("b/tool")));
}

}  // namespace
