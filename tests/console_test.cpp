#include "runtime/console.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/headless_runtime.h"

namespace {

using host::Key;
using testsupport::HeadlessRuntime;
using testsupport::JumpOf;
using testsupport::Padded;
using testsupport::RaisedError;

class ConsoleTest : public ::testing::Test {
 protected:
  rt::Console& con() { return m.rt.console; }
  HeadlessRuntime m;
};

TEST_F(ConsoleTest, TextOfSeventyOneCharactersFitsExactlyFromColumnTen) {
  con().SetCursor(15, 10);
  con().PrintText(std::string(71, 'x'));
  EXPECT_EQ(m.Row(15), std::string(9, ' ') + std::string(71, 'x'));
  EXPECT_EQ(m.Row(16), Padded(""));
  EXPECT_EQ(m.Cursor(), std::make_pair(16, 1));
  con().EndLine();
  EXPECT_EQ(m.Cursor(), std::make_pair(17, 1));
}

}  // namespace
