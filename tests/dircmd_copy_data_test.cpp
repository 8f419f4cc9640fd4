#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/base/unique_fd.h"
#include "interpreter/copy_data.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using dircmd::CopyData;
using dircmd::CopyMethods;
using dircmd::CopyRequest;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Data that is not the same at every offset, so a piece in the wrong place shows.
std::string Data(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i * 7 % 26);
  return data;
}

class CopyDataTest : public ::testing::TestWithParam<bool> {
 protected:
  // Each case runs with the kernel's copy and with plain reads and writes only.
  CopyMethods Methods() const {
    CopyMethods methods;
    methods.clone = false;  // what the kernel or the plain loop does is what is tested
    methods.kernelCopy = GetParam();
    return methods;
  }
  base::UniqueFd Open(const std::string& name, int flags) const {
    return base::UniqueFd(open(tmp_.file(name).c_str(), flags | O_CLOEXEC, 0644));
  }
  testsupport::TempDir tmp_{"copy-data-test"};
};

TEST_P(CopyDataTest, ExactCopiesThatManyBytesAndAShortSourceIsEIO) {
  const std::string source = Data(3 << 20);  // more than one piece of the plain loop
  struct Case {
    off_t expected;
    int error;
    size_t copied;
  } cases[] = {
      {0, 0, 0},
      {1, 0, 1},
      {1 << 20, 0, 1 << 20},          // stops there, though the source goes on
      {3 << 20, 0, 3 << 20},          // all of it
      {(3 << 20) + 5, EIO, 3 << 20},  // the source ends first
  };
  for (const Case& c : cases) {
    WriteFile(tmp_.file("in"), source);
    WriteFile(tmp_.file("out"), "old content that is overwritten from the start");
    base::UniqueFd in = Open("in", O_RDONLY);
    base::UniqueFd out = Open("out", O_WRONLY);
    CopyMethods methods = Methods();
    CopyRequest request;
    request.expected = c.expected;
    request.exact = true;
    off_t copied = -1;
    bool readFailed = true;
    EXPECT_EQ(CopyData(in.get(), out.get(), request, methods, copied, readFailed), c.error)
        << c.expected;
    EXPECT_EQ(copied, static_cast<off_t>(c.copied)) << c.expected;
    EXPECT_FALSE(readFailed) << c.expected;
    const std::string written = ReadFile(tmp_.file("out"));
    EXPECT_EQ(written.substr(0, c.copied), source.substr(0, c.copied)) << c.expected;
  }
}

// A source that tells no size (a pipe; no kernel copy from it) goes to its end, and progress
// hears of every piece, the last one with all of it.
TEST_P(CopyDataTest, WithoutASizeTheCopyGoesToTheEndAndReportsProgress) {
  const std::string source = Data(600 << 10);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  base::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  // The pipe holds less than the source: a child writes it, so both ends move together. The
  // child only writes what is in memory already: nothing is allocated after the fork.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    readEnd.reset();
    size_t done = 0;
    while (done < source.size()) {
      const ssize_t n = write(writeEnd.get(), source.data() + done, source.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  writeEnd.reset();
  base::UniqueFd out = Open("out", O_WRONLY | O_CREAT | O_TRUNC);
  CopyMethods methods = Methods();
  std::vector<off_t> reports;
  CopyRequest request;
  request.progress = [&reports](off_t done) { reports.push_back(done); };
  off_t copied = 0;
  bool readFailed = true;
  EXPECT_EQ(CopyData(readEnd.get(), out.get(), request, methods, copied, readFailed), 0);
  readEnd.reset();  // a copy that stopped early must not leave the child blocked in a write
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(copied, static_cast<off_t>(source.size()));
  EXPECT_FALSE(readFailed);
  EXPECT_EQ(ReadFile(tmp_.file("out")), source);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), copied);
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
}

TEST_P(CopyDataTest, AStopEndsTheCopyBeforeAnythingIsWritten) {
  WriteFile(tmp_.file("in"), Data(1 << 20));
  base::UniqueFd in = Open("in", O_RDONLY);
  base::UniqueFd out = Open("out", O_WRONLY | O_CREAT | O_TRUNC);
  CopyMethods methods = Methods();
  CopyRequest request;
  request.expected = 1 << 20;
  request.stop = [] { return true; };
  off_t copied = -1;
  bool readFailed = true;
  EXPECT_EQ(CopyData(in.get(), out.get(), request, methods, copied, readFailed), EINTR);
  EXPECT_EQ(copied, 0);
  EXPECT_EQ(ReadFile(tmp_.file("out")), "");
}

// Where the kernel's copy fails, the plain loop tells which side did.
TEST_P(CopyDataTest, AFailedReadIsToldFromAFailedWrite) {
  WriteFile(tmp_.file("in"), Data(4096));
  WriteFile(tmp_.file("out"), "");
  struct Case {
    int inFlags, outFlags;
    bool readFailed;
  } cases[] = {
      {O_WRONLY, O_WRONLY, true},   // the source cannot be read
      {O_RDONLY, O_RDONLY, false},  // the target cannot be written
  };
  for (const Case& c : cases) {
    base::UniqueFd in = Open("in", c.inFlags);
    base::UniqueFd out = Open("out", c.outFlags);
    CopyMethods methods = Methods();
    CopyRequest request;
    request.expected = 4096;
    off_t copied = -1;
    bool readFailed = !c.readFailed;
    EXPECT_EQ(CopyData(in.get(), out.get(), request, methods, copied, readFailed), EBADF);
    EXPECT_EQ(readFailed, c.readFailed);
    EXPECT_EQ(copied, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(KernelCopyOrPlain, CopyDataTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "KernelCopy" : "ReadAndWrite";
                         });

}  // namespace
