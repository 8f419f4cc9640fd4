// TYPE: the bytes of a file exactly.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using namespace testsupport;

TEST_F(DircmdTest, TypeShowsBytesExactly) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "no newline at the end\n\nlf only\r\ncr lf\r";
  Write("bin.dat", bytes);
  Result r = Run("TYPE BIN.DAT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, bytes);

  Result missing = Run("TYPE NONE.TXT");
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("File not found"));

  // Neither form of redirection onto the source loses or grows it.
  Write("self.txt", "self");
  Result append = Run("TYPE self.txt >> SELF.TXT");
  EXPECT_EQ(append.status, 1);
  EXPECT_EQ(ReadFile(P("self.txt")), "self");
  Result replace = Run("TYPE self.txt > self.txt");
  EXPECT_EQ(replace.status, 0) << replace.err;
  EXPECT_EQ(ReadFile(P("self.txt")), "self");
}

}  // namespace
