// DEL: by mask with its question, and of one name by the case rule.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using namespace testsupport;

TEST_F(DircmdTest, DelByMaskAsksForEverythingAndReportsFileNotFound) {
  for (const char* n : {"a.tmp", "B.TMP", "keep.txt", "c.TmP"}) Write(n, n);
  MakeDir("sub");
  Result masked = Run("DEL *.TMP");
  EXPECT_EQ(masked.status, 0) << masked.err;
  EXPECT_FALSE(Exists("a.tmp"));
  EXPECT_FALSE(Exists("B.TMP"));
  EXPECT_FALSE(Exists("c.TmP"));
  EXPECT_TRUE(Exists("keep.txt"));

  Result missing = Run("DEL *.TMP");
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("File not found"));
  EXPECT_EQ(Run("DEL NOWHERE\\X.TXT").status, 1);

  // *.* asks; without an answer nothing goes.
  Result unanswered = Run("DEL *.*");
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_THAT(unanswered.err, HasSubstr("Are you sure (Y/N)?"));
  EXPECT_TRUE(Exists("keep.txt"));

  PtyResult no = RunPty({"/C", "DEL *.*"}, {"n"});
  EXPECT_EQ(no.status, 1);
  EXPECT_TRUE(Exists("keep.txt"));

  Write("more.txt", "m");
  PtyResult yes = RunPty({"/C", "DEL *.*"}, {"x", "y"});  // keys that are no answer are skipped
  EXPECT_EQ(yes.status, 0) << yes.screen;
  EXPECT_EQ(yes.keyWaits, 2);
  EXPECT_FALSE(Exists("keep.txt"));
  EXPECT_FALSE(Exists("more.txt"));
  EXPECT_TRUE(Exists("sub"));  // directories are not files
}

TEST_F(DircmdTest, DelOfOneNameTakesOnlyTheNameTheCaseRuleFinds) {
  Write("Foo.txt", "upper");
  Write("foo.txt", "lower");
  Result r = Run("DEL FOO.TXT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists("Foo.txt"));  // first in byte order
  EXPECT_TRUE(Exists("foo.txt"));
  Result exact = Run("DEL foo.txt");
  EXPECT_EQ(exact.status, 0);
  EXPECT_FALSE(Exists("foo.txt"));
}

}  // namespace
