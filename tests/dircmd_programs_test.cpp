// Host programs run from the line, and the exit statuses they leave.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using namespace testsupport;

TEST_F(DircmdTest, HostProgramsAndExitStatuses) {
  struct Case {
    const char* line;
    int status;
  } cases[] = {
      {"true", 0}, {"false", 1},  {"TRUE", 0},  // found on PATH without regard to case
      {"VER", 0},  {"ECHO x", 0}, {"CLS", 0},  {"EXIT", 0}, {"XYZZY-NO-SUCH", 1}, {"false|MORE", 1},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << r.err;
  }
  EXPECT_THAT(Run("XYZZY-NO-SUCH").err, HasSubstr("Bad command or file name"));
  EXPECT_EQ(Run("ECHO.").out, "\n");
  EXPECT_EQ(Run("ECHO").out, "ECHO is on\n");
  EXPECT_EQ(RunArgs({"/C ECHO one argument"}, true).out, "one argument\n");
  EXPECT_EQ(RunArgs({"/C", "ECHO", "split", "words"}, true).out, "split words\n");
  Result help = RunArgs({"/?"}, true);
  EXPECT_THAT(help.out, HasSubstr("*.TXT"));
  EXPECT_THAT(Run("DIR /?").out, HasSubstr("DIR [path][mask] [/W] [/P]"));
}

}  // namespace
