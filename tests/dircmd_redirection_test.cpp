// Redirection and pipes between commands.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using namespace testsupport;

TEST_F(DircmdTest, RedirectionAndPipes) {
  Write("a.txt", "alpha\r\n");
  Result toFile = Run("DIR /W > list.txt");
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_THAT(ReadFile(P("list.txt")), HasSubstr("a.txt"));
  EXPECT_EQ(Run("TYPE a.txt >> out.txt").status, 0);
  EXPECT_EQ(Run("TYPE a.txt>>out.txt").status, 0);
  EXPECT_EQ(ReadFile(P("out.txt")), "alpha\r\nalpha\r\n");
  Result in = Run("MORE < A.TXT");
  EXPECT_EQ(in.out, "alpha\r\n");
  Result chain = Run("ECHO piped|MORE|MORE");
  EXPECT_EQ(chain.status, 0);
  EXPECT_EQ(chain.out, "piped\n");
  Result host = Run("printf %s $HOME;x|MORE");  // no shell: nothing is expanded
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(host.out, "$HOME;x");
  Result quoted = Run("TYPE \"a.txt\" > \"with blank.txt\"");
  EXPECT_EQ(quoted.status, 0);
  EXPECT_EQ(ReadFile(P("with blank.txt")), "alpha\r\n");
  Result toNul = Run("TYPE a.txt > NUL");
  EXPECT_EQ(toNul.status, 0);
  EXPECT_FALSE(Exists("NUL"));
  // Of two outputs the last one counts; the input stays.
  Result twice = Run("MORE < a.txt > first.txt > second.txt");
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(ReadFile(P("second.txt")), "alpha\r\n");
  EXPECT_FALSE(Exists("first.txt"));
}

}  // namespace
