// TREE: directories and files, and the walk of the whole drive.
// The real dircmd on real files in a temporary directory.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using namespace testsupport;

TEST_F(DircmdTest, TreeShowsDirectoriesAndWithFilesTheirFiles) {
  MakeDir("top/alpha/deep");
  MakeDir("top/beta");
  Write("top/alpha/file.txt", "f");
  Write("top/root.txt", "r");
  Result ascii = Run("TREE TOP /A");
  EXPECT_EQ(ascii.status, 0) << ascii.err;
  EXPECT_EQ(ascii.out, "Directory PATH listing\n" + DosDir() + "\\top\n" +
                           "+---alpha\n"
                           "|   \\---deep\n"
                           "\\---beta\n");
  Result files = Run("TREE TOP /F");
  EXPECT_EQ(files.status, 0);
  EXPECT_EQ(files.out, "Directory PATH listing\n" + DosDir() + "\\top\n" +
                           "\u2502   root.txt\n"
                           "\u2502\n"
                           "\u251c\u2500\u2500\u2500alpha\n"
                           "\u2502   \u2502   file.txt\n"
                           "\u2502   \u2502\n"
                           "\u2502   \u2514\u2500\u2500\u2500deep\n"
                           "\u2514\u2500\u2500\u2500beta\n");
  MakeDir("empty");
  EXPECT_THAT(Run("TREE EMPTY").out, HasSubstr("No subfolders exist"));
  EXPECT_EQ(Run("TREE NOWHERE").status, 1);
}

// TREE of the current drive starts at the host's root, streams, and does not go into
// /proc, /sys or /dev. The test reads only the beginning and then ends the walk.
TEST_F(DircmdTest, TreeOfTheDriveStreamsFromTheRootAndSkipsKernelTrees) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = StartPiped(-1, out[1], -1, -1, {"/C", "TREE"});
  close(out[1]);
  std::string text;
  std::vector<std::string> lines;
  auto hasLine = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  // Read until /proc has been passed (the listing is sorted, and "proc" comes early).
  const std::string procLine = "\u251c\u2500\u2500\u2500proc";
  char buf[4096];
  while (true) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    lines.clear();
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    auto it = std::find(lines.begin(), lines.end(), procLine);
    if (it != lines.end() && it + 2 < lines.end()) break;
  }
  close(out[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "C:\\");
  ASSERT_TRUE(hasLine(procLine)) << text.substr(0, 2000);
  for (const char* skipped : {"dev", "proc", "sys"}) {
    auto it =
        std::find(lines.begin(), lines.end(), std::string("\u251c\u2500\u2500\u2500") + skipped);
    if (it == lines.end() || it + 1 == lines.end()) continue;
    // The next line is a sibling at the top level, not a child of the skipped tree.
    EXPECT_TRUE((it + 1)->rfind("\u251c", 0) == 0 || (it + 1)->rfind("\u2514", 0) == 0)
        << skipped << " was entered: " << *(it + 1);
  }
}

}  // namespace
