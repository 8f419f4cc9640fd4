// The interpreter's writer: buffering, line ends by what is behind the descriptor, write
// failures, and the printable form of names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "host/base/unique_fd.h"
#include "interpreter/output.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFile;

struct VisibleCase {
  const char* what;
  std::string name;
  std::string shown;
};

// A control character coded in two bytes becomes a single question mark: c2 9b and c2 9f are
// replaced, while c2 a0, just past that range, stays. Some literals are split because a hex escape
// would otherwise swallow the digit or letter after it.
TEST(Visible, ControlBytesBecomeQuestionMarksAndTextStays) {
  const VisibleCase cases[] = {
      {"plain", "LETTER.TXT", "LETTER.TXT"},
      {"escape", "a\x1b[2Jb", "a?[2Jb"},
      {"tab and line feed", "a\tb\nc", "a?b?c"},
      {"DEL", "del\x7f", "del?"},
      {"C1 in UTF-8",
       "c1 \xc2\x9b"
       "2J",
       "c1 ?2J"},
      {"last C1", "\xc2\x9f", "?"},
      {"letters", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"no-break space",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
      {"lead byte at the end", "a\xc2", "a\xc2"},
      {"empty", "", ""},
  };
  for (const VisibleCase& c : cases) EXPECT_EQ(dircmd::Visible(c.name), c.shown) << c.what;
}

// The last value is the largest a 64-bit unsigned number holds; its 20 digits leave a first group
// of two.
TEST(GroupDigits, CommasEveryThreeDigitsFromTheRight) {
  const std::pair<unsigned long long, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(dircmd::GroupDigits(value), text) << value;
}

// What came out of the reading end of a pipe so far.
std::string Available(int fd) {
  // `fd` has to be non-blocking: the loop ends when read returns 0 or fails, and on a blocking
  // descriptor it would hang once everything was drained.
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  return got;
}

// `fd` now writes into a new `file`, as a redirection leaves it.
bool Redirect(int fd, const std::string& file) {
  const int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f < 0) return false;
  // The number stays the same while the file behind it changes, so an Output built on `fd` is not
  // told. Closing `f` afterwards leaves the file open through `fd`.
  const bool done = dup2(f, fd) == fd;
  close(f);
  return done;
}

TEST(Output, IntoAPipeLinesEndInLineFeedsAndWaitForTheFlush) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK | O_CLOEXEC), 0);
  base::UniqueFd reader(p[0]), writer(p[1]);
  dircmd::Output out(writer.get());
  EXPECT_STREQ(out.lineEnd(), "\n");
  out.line("one");
  out.lines("two\nthree\n");
  out.lines("");
  // lines() supplies the line end missing after "four", but adds nothing for an empty text.
  // write() never adds one, so "five" ends the output bare.
  out.lines("four");
  out.write("five");
  EXPECT_EQ(Available(reader.get()), "");
  out.flush();
  EXPECT_EQ(Available(reader.get()), "one\ntwo\nthree\nfour\nfive");
  EXPECT_FALSE(out.broken());
}

TEST(Output, OnATerminalLinesEndInCarriageReturnLineFeed) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  base::UniqueFd m(master), s(slave);
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  cfmakeraw(&modes);  // the bytes as written, without the terminal's own translation
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
  ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);
  dircmd::Output out(slave);
  EXPECT_STREQ(dircmd::LineEnd(slave), "\r\n");
  out.lines("one\ntwo");
  out.flush();
  const std::string wanted = "one\r\ntwo\r\n";
  std::string got;
  // The bytes pass through the terminal driver and may arrive late or in pieces, so they are
  // gathered until enough are there. If time runs out, the comparison below reports what did come.
  testsupport::Eventually(
      [&] {
        got += Available(master);
        return got.size() >= wanted.size();
      },
      std::chrono::seconds(5));
  EXPECT_EQ(got, wanted);
}

TEST(Output, LineEndFollowsARedirectionAfterTheFlush) {
  testsupport::TempDir tmp;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  base::UniqueFd m(master), s(slave);
  // A descriptor of its own lets the redirection replace this one and leave the slave end as it
  // is.
  const int fd = dup(slave);
  ASSERT_GE(fd, 0);
  base::UniqueFd target(fd);
  dircmd::Output out(fd);
  EXPECT_STREQ(out.lineEnd(), "\r\n");
  // Nothing is buffered yet; the flush is the point after which the line end is worked out anew.
  // The carriage return was in use before it, and the file gets a bare line feed.
  out.flush();
  const std::string file = (tmp.path() / "OUT.TXT").string();
  ASSERT_TRUE(Redirect(fd, file));
  out.line("x");
  out.flush();
  EXPECT_EQ(ReadFile(file), "x\n");
}

TEST(Output, AFullBufferLeavesInOneWriteWithoutAFlush) {
  testsupport::TempDir tmp;
  const std::string file = (tmp.path() / "BIG.TXT").string();
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  base::UniqueFd target(fd);
  dircmd::Output out(fd);
  const std::string block(1024, 'b');
  // 255 blocks of 1024 and then 1023 bytes make 262143, one short of 256 KiB, so the file is still
  // empty. The next single byte fills the buffer and everything goes out.
  for (int i = 0; i < 255; ++i) out.write(block);
  out.write(std::string(1023, 'b'));
  EXPECT_EQ(ReadFile(file).size(), 0u);
  out.write("b");
  EXPECT_EQ(ReadFile(file).size(), 256u * 1024u);
}

TEST(Output, AFailedWriteBreaksTheOutputUntilItsErrorIsTaken) {
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  base::UniqueFd full(fd);
  dircmd::Output out(fd);
  // This only fills the buffer. The device refuses writes with ENOSPC, so the failure shows at the
  // flush.
  out.line("lost");
  out.flush();
  EXPECT_TRUE(out.broken());
  EXPECT_EQ(out.error(), ENOSPC);
  // error() leaves the state alone, while takeError() hands the error over and clears it, which is
  // why the second call gives 0.
  EXPECT_EQ(out.takeError(), ENOSPC);
  EXPECT_FALSE(out.broken());
  EXPECT_EQ(out.takeError(), 0);
}

TEST(Output, WhatIsWrittenAfterAFailureIsDropped) {
  testsupport::TempDir tmp;
  const std::string file = (tmp.path() / "OUT.TXT").string();
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  const int fd = dup(full);
  close(full);
  base::UniqueFd target(fd);
  dircmd::Output out(fd);
  out.write("lost");
  out.flush();
  ASSERT_TRUE(out.broken());
  // The descriptor can be written again from here on, so an empty file proves that the broken
  // state drops the text, not the device. Once the error is taken, "kept" arrives alone: neither
  // "lost" nor "dropped" was held back for later.
  ASSERT_TRUE(Redirect(fd, file));
  out.write("dropped");
  out.flush();
  EXPECT_EQ(ReadFile(file), "");
  out.takeError();
  out.write("kept");
  out.flush();
  EXPECT_EQ(ReadFile(file), "kept");
}

}  // namespace
