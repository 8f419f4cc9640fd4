// Bad input, drives that are not ready, device failures and a read-only file system:
// each gets its message and its status, and no file is touched.
// The real dircmd on real files in a temporary directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

TEST_F(DircmdTest, BadInputGetsAMessageAndFailsWithoutTouchingFiles) {
  Write("a.txt", "alpha");
  Write("my file.txt", "blank inside");
  Write("\xff\xfe.txt", "not utf-8");
  MakeDir("sub");
  // Names and contents are both compared afterwards, so a rejected line that still created,
  // emptied or removed a file shows up, for example "DIR >" leaving an output file behind.
  const std::string before = Snapshot();
  // "DIR " is 4 bytes, and 251 more make 255; the assertion below holds that length should either
  // part be edited.
  const std::string longLine = "DIR " + std::string(251, 'x');
  ASSERT_EQ(longLine.size(), 255u);
  const char* lines[] = {
      "|",
      ">",
      ">>",
      "<",
      "DIR |",
      "| MORE",
      "DIR >",
      "TYPE \"a.txt",
      "DEL \"*.*",
      "COPY my file.txt sub",
      "TYPE \xff\xfe.TXT\xff",
      "DIR C:\\NO\\WHERE\\AT\\ALL",
      "COPY a.txt C:\\NO\\WHERE\\X",
      "DEL Q:\\X",
      "DIR /Z",
      "RD",
      "REN a.txt sub\\b.txt",
      "MD sub",
      "DEL sub\\nothing.txt",
      longLine.c_str(),
  };
  for (const char* line : lines) {
    Result r = Run(line);
    EXPECT_NE(r.status, 0) << line;
    // A status from 128 up stands for death by a signal, as 139 does for signal 11, so a crash
    // can't pass as an ordinary failure.
    EXPECT_LT(r.status, 128) << line << " crashed";
    EXPECT_FALSE(r.err.empty()) << line << " gave no message";
  }
  EXPECT_EQ(Snapshot(), before);
  // An empty line does nothing and so does not fail.
  EXPECT_EQ(Run("").status, 0);
  EXPECT_EQ(Run("   ").status, 0);
  // Names that are not UTF-8 are used as they are.
  Result notUtf8 = Run("TYPE \xff\xfe.TXT");
  // The file was written as .txt and is asked for as .TXT: the letters still match without regard
  // to case while the two bytes before them stay untouched.
  EXPECT_EQ(notUtf8.status, 0) << notUtf8.err;
  EXPECT_EQ(notUtf8.out, "not utf-8");
  // Quotes hold the blank inside one name; the same name without them is among the failing lines
  // above.
  Result quotedBlank = Run("TYPE \"MY FILE.TXT\"");
  EXPECT_EQ(quotedBlank.out, "blank inside");
}

TEST_F(DircmdTest, DriveNotReadyIsReportedOnTheChannel) {
  Write("a.txt", "alpha");
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"DIR A:", "Not ready reading drive A"},
      {"DIR B:\\*.*", "Not ready reading drive B"},
      {"COPY a.txt A:", "Not ready writing drive A"},
      {"DEL A:\\*.*", "Not ready reading drive A"},
      {"TYPE a:\\x.txt", "Not ready reading drive A"},
      {"MD A:\\NEW", "Not ready writing drive A"},
      {"TYPE a.txt > A:\\OUT", "Not ready writing drive A"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, 1) << c.line;
    // Drive letter and direction appear only in the message: all cases send the same two bytes, C
    // and 2.
    EXPECT_EQ(r.channel, std::string("C\x02", 2)) << c.line;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.line << ": " << r.err;
    // With the channel connected, the question must not be printed; the next test runs without it
    // and expects the question.
    EXPECT_THAT(r.err, Not(HasSubstr("Abort, Retry, Fail?"))) << c.line;
  }
  // Another letter is no device failure, just a bad drive.
  Result invalid = Run("DIR D:");
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.channel, "");
  EXPECT_THAT(invalid.err, HasSubstr("Invalid drive"));
}

TEST_F(DircmdTest, OnItsOwnADeviceFailureAsksAbortRetryFail) {
  // Without the channel: Retry asks again, Fail fails the operation, Abort ends the line.
  auto run = [&](const std::string& line, std::vector<std::string> keys) {
    int master = -1, slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = StartOnTerminal(slave, -1, {"/C", line});
    // The parent's copy has to go, or the master would never report the end of output once dircmd
    // exits.
    close(slave);
    // Keys are typed ahead and wait in the terminal until dircmd reads them. The expected count of
    // 1 means each key must be a single byte.
    for (const std::string& k : keys) EXPECT_EQ(write(master, k.data(), k.size()), 1);
    std::string screen;
    // Output is read to its end before waiting for the child, which could otherwise block on a
    // full terminal.
    Drain({{master, &screen}});
    return std::make_pair(WaitStatus(pid), screen);
  };
  // "r" answers the first question and "f" the second, so the search from first + 1 must find the
  // question again.
  auto [failStatus, failScreen] = run("DIR A:", {"r", "f"});
  EXPECT_EQ(failStatus, 1);
  size_t first = failScreen.find("Abort, Retry, Fail?");
  ASSERT_NE(first, std::string::npos) << failScreen;
  EXPECT_NE(failScreen.find("Abort, Retry, Fail?", first + 1), std::string::npos);

  Write("a.txt", "a");
  auto [abortStatus, abortScreen] = run("COPY a.txt A:", {"a"});
  EXPECT_NE(abortStatus, 0);
  EXPECT_THAT(abortScreen, Not(HasSubstr("File(s) copied")));
}

// A read-only file system, made in a mount namespace of the child only.
TEST_F(DircmdTest, ReadOnlyFileSystemIsWriteProtected) {
  Write("a.txt", "alpha");
  MakeDir("ro");
  for (const char* line :
       {"COPY a.txt RO", "TYPE a.txt > RO\\out.txt", "TYPE a.txt >> RO\\out.txt", "MD RO\\NEW"}) {
    int err[2], chan[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(chan, O_CLOEXEC), 0);
    // The child's setup captures this string by reference, so it must outlive the Spawn call.
    const std::string ro = P("ro");
    SpawnOptions options = Dircmd({"/C", line}, chan[1]);
    options.newSession = true;
    options.err = err[1];
    options.inChild = [&ro] {
      // The order matters: the new namespace comes first, then private propagation so that the
      // mount can't spread back to the host, then the read-only tmpfs over the directory. The
      // first failure stops the chain and yields 77.
      const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("none", ro.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
      return mounted ? 0 : 77;
    };
    pid_t pid = Spawn(options);
    // While the parent holds these writing ends, the pipes would never reach their end and Drain
    // would keep waiting.
    close(err[1]);
    close(chan[1]);
    std::string errText, channel;
    Drain({{err[0], &errText}, {chan[0], &channel}});
    const int status = WaitStatus(pid);
    // This check comes before the expectations, so a machine that forbids the mount skips the test
    // instead of failing it.
    if (status == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 1) << line;
    // The explicit length 2 keeps the zero byte; built from the literal alone, the string would
    // end after C.
    EXPECT_EQ(channel, std::string("C\x00", 2)) << line;
    EXPECT_THAT(errText, HasSubstr("Write protect error writing drive C"))
        << line << ": " << errText;
  }
}

}  // namespace
