// MD, RD, CD and REN on real directories.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/dircmd_harness.h"

namespace {

using namespace testsupport;

TEST_F(DircmdTest, DirectoriesAndRenames) {
  EXPECT_EQ(Run("MD NewDir").status, 0);
  EXPECT_TRUE(fs::is_directory(P("NewDir")));
  EXPECT_EQ(Run("MD NEWDIR").status, 1);  // exists, in another case
  Write("NewDir/x", "x");
  EXPECT_EQ(Run("RD NEWDIR").status, 1);  // not empty
  EXPECT_TRUE(Exists("NewDir/x"));
  EXPECT_EQ(Run("DEL NEWDIR\\X").status, 0);
  EXPECT_EQ(Run("RD newdir").status, 0);
  EXPECT_FALSE(Exists("NewDir"));
  EXPECT_EQ(Run("RD .").status, 1);  // the current directory stays
  Result cd = Run("CD");
  EXPECT_EQ(cd.out, DosDir() + "\n");
  EXPECT_EQ(Run("CD NOWHERE").status, 1);

  Write("a.txt", "a");
  Write("b.txt", "b");
  Write("B.TXT.keep", "k");
  EXPECT_EQ(Run("REN A.TXT B.TXT").status, 1);  // b.txt exists: never replaced
  EXPECT_EQ(ReadFile(P("b.txt")), "b");
  EXPECT_EQ(Run("REN a.txt A.TXT").status, 0);  // a change of case only
  EXPECT_TRUE(Exists("A.TXT"));
  EXPECT_EQ(Run("REN *.TXT *.BAK").status, 0);
  EXPECT_EQ(ReadFile(P("A.BAK")), "a");
  EXPECT_EQ(ReadFile(P("b.BAK")), "b");
  EXPECT_TRUE(Exists("B.TXT.keep"));
}

}  // namespace
