/*
 * Checks the runtime's error trap on a headless machine: where a failure sends control, when it
 * ends the program with a printed report, and when arithmetic errors held back during a step come
 * out. A failing call leaves by throwing rt::PlaceJump, and the tests compare the label it
 * carries. The trap's state is the armed target, the number and address of the current error, and
 * whether an error is being handled. An armed target catches a failure only while none is being
 * handled; otherwise the report is printed and the jump goes to rt::kEndProgram. Each test builds
 * its own runtime, so no state passes from one to the next.
 */
#include "runtime/errortrap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "frontends/headless/screen.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "tests/support/headless_runtime.h"

namespace {

using testsupport::HeadlessRuntime;
using testsupport::JumpOf;
using testsupport::Padded;

// The values are arbitrary, but they must differ from each other and from the runtime's own
// labels, which RunPlaces tests for.
constexpr rt::Label kStart = 1;
constexpr rt::Label kHandler = 2;
constexpr rt::Label kAfter = 3;

// The program's shape in small: one loop runs the current place until the program ends.
rt::Label RunPlaces(const std::map<rt::Label, std::function<void()>>& places, rt::Label first) {
  rt::Label current = first;
  // The bound keeps places that jump to each other forever from hanging the test. Running out
  // returns kNoLabel, which the caller's comparison with kEndProgram rejects.
  for (int guard = 0; guard < 100; ++guard) {
    try {
      // A jump to a label without a place makes at() throw std::out_of_range, which is not caught
      // here and so fails the test.
      places.at(current)();
      return rt::kNoLabel;  // a place that returns ends nothing: the test made a mistake
    } catch (const rt::PlaceJump& jump) {
      // These two labels have no place in the map, so they must leave the loop before the next
      // lookup.
      if (jump.target == rt::kEndProgram || jump.target == rt::kHalt) return jump.target;
      current = jump.target;
    }
  }
  return rt::kNoLabel;
}

// The jump unwinds inner, outer and the start place in one go, so none of the "resumed" entries
// may appear in the trace.
TEST(ErrorTrap, TrappedFailureAbandonsNestedRoutines) {
  HeadlessRuntime m;
  rt::Runtime& rt = m.rt;
  std::vector<std::string> trace;
  auto inner = [&] {
    trace.push_back("inner");
    // The marked step is what the handler later reads as the error's address, hence "at 7" in the
    // trace.
    rt.trap.MarkStep(7);
    rt.files.ReadNumber(20);  // not open: 54
    trace.push_back("inner resumed");
  };
  auto outer = [&] {
    trace.push_back("outer");
    inner();
    trace.push_back("outer resumed");
  };
  std::map<rt::Label, std::function<void()>> places = {
      {kStart,
       [&] {
         rt.trap.ArmErrorTarget(kHandler);
         outer();
         trace.push_back("start resumed");
       }},
      {kHandler,
       [&] {
         trace.push_back("handler " + std::to_string(rt.trap.ErrorNumber()) + " at " +
                         std::to_string(rt.trap.ErrorAddress()));
         EXPECT_TRUE(rt.trap.ErrorHandlingActive());
         EXPECT_EQ(rt.trap.ArmedTarget(), kHandler) << "the target stays armed";
         // Resuming is itself a jump. It also clears the number and the handling state, which is
         // why the next place records "after 0".
         rt.trap.ResumeAt(kAfter);
       }},
      {kAfter,
       [&] {
         trace.push_back("after " + std::to_string(rt.trap.ErrorNumber()));
         EXPECT_FALSE(rt.trap.ErrorHandlingActive());
         throw rt::PlaceJump{rt::kEndProgram};
       }},
  };
  EXPECT_EQ(RunPlaces(places, kStart), rt::kEndProgram);
  EXPECT_EQ(trace, (std::vector<std::string>{"outer", "inner", "handler 54 at 7", "after 0"}));
}

// One report: the text ends with a blank after the address. The address is unsigned, and
// 4000000000 lies beyond the signed 32-bit range, so printing it as signed would show a negative
// number.
struct ReportCase {
  int number;
  uint32_t address;
  const char* line;
};

const ReportCase kReportCases[] = {
    {53, 7, "Error 53  at pgm-ctr: 7 "},
    {5, 123456, "Error 5  at pgm-ctr: 123456 "},
    {62, 0, "Error 62  at pgm-ctr: 0 "},
    {20, 4000000000u, "Error 20  at pgm-ctr: 4000000000 "},
};

// The first failure is trapped and leaves the trap handling an error. The second one therefore
// cannot be trapped, even though the target is still armed.
TEST(ErrorTrap, FailureWhileHandlingEndsWithTheErrorReport) {
  for (const ReportCase& c : kReportCases) {
    SCOPED_TRACE(c.line);
    HeadlessRuntime m;
    rt::Runtime& rt = m.rt;
    rt.trap.ArmErrorTarget(kHandler);
    rt.trap.MarkStep(1);
    EXPECT_EQ(JumpOf([&] { rt.trap.Raise(61); }), kHandler);
    ASSERT_TRUE(rt.trap.ErrorHandlingActive());

    // Starting in the middle of row 5 makes the line break visible: the text has to land in row 6.
    rt.console.SetCursor(5, 10);
    rt.trap.MarkStep(c.address);
    EXPECT_EQ(JumpOf([&] { rt.trap.Raise(c.number); }), rt::kEndProgram)
        << "not trapped although a target is armed";
    EXPECT_EQ(rt.trap.ErrorNumber(), c.number);
    EXPECT_EQ(rt.trap.ErrorAddress(), c.address);
    EXPECT_FALSE(rt.trap.ErrorHandlingActive());
    // The padded screen row cannot show whether the trailing blank was part of the text, so the
    // exact string is compared as well.
    EXPECT_EQ(rt.trap.LastReport(), c.line);
    // On a new line, from column 1; the line above is left alone.
    EXPECT_EQ(m.Row(5), Padded(""));
    EXPECT_EQ(m.Row(6), Padded(c.line));
  }
}

TEST(ErrorTrap, NoTargetArmedReportsAtOnce) {
  HeadlessRuntime m;
  rt::Runtime& rt = m.rt;
  rt.trap.MarkStep(12);
  EXPECT_EQ(JumpOf([&] { rt.trap.Raise(53); }), rt::kEndProgram);
  // Nothing was printed before, yet the report stands in row 2: the line break comes first even on
  // a fresh screen.
  EXPECT_EQ(m.Row(2), Padded("Error 53  at pgm-ctr: 12 "));
  EXPECT_FALSE(rt.trap.ErrorHandlingActive());
}

// The line break before the report has no row left below 24, so "LAST" moves up to row 23 and the
// report takes its place.
TEST(ErrorTrap, ReportAtTheBottomScrollsTheWindow) {
  HeadlessRuntime m;
  rt::Runtime& rt = m.rt;
  rt.console.SetCursor(24, 1);
  rt.console.PrintText("LAST");
  rt.trap.MarkStep(9);
  EXPECT_EQ(JumpOf([&] { rt.trap.Raise(71); }), rt::kEndProgram);
  EXPECT_EQ(m.Row(23), Padded("LAST"));
  EXPECT_EQ(m.Row(24), Padded("Error 71  at pgm-ctr: 9 "));
}

TEST(ErrorTrap, ReportColours) {
  struct Case {
    const char* name;
    host::Adapter adapter;
    int mode;
    std::string attribute;  // two hex digits per cell, as the screen dump shows them
  };
  const Case cases[] = {
      {"text mode: 7 on black", host::Adapter::Vga, 0, "07"},
      {"mode 9: the highest colour", host::Adapter::Vga, 9, "0F"},
      {"mode 9 with 64 KB", host::Adapter::Ega64k, 9, "03"},
      {"mode 2", host::Adapter::Vga, 2, "01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessRuntime m(c.adapter);
    rt::Runtime& rt = m.rt;
    rt.graphics.SetDisplayMode(c.mode);
    // The colours set here differ from the expected ones, which shows that the report picks its
    // own instead of using the current ones.
    if (c.mode == 0) {
      rt.console.SetColours(14, 1);
    } else if (c.mode == 9) {
      rt.console.SetColours(2, std::nullopt);
    }
    EXPECT_EQ(JumpOf([&] { rt.trap.Raise(53); }), rt::kEndProgram);
    std::vector<std::string> attributes = host::AttributeLines(m.pc.video.frame(false));
    // Index 1 is the second row, where the report stands on a fresh screen.
    EXPECT_EQ(attributes[1].substr(0, 2), c.attribute);
    // With a one-digit address the report has 24 characters. At two digits per cell, the last one
    // starts at 23 * 2 = 46.
    EXPECT_EQ(attributes[1].substr(46, 2), c.attribute) << "the last character";
  }
}

TEST(ErrorTrap, ResumeAt) {
  {
    SCOPED_TRACE("no error being handled, a target armed: error 20 is trapped");
    HeadlessRuntime m;
    m.rt.trap.ArmErrorTarget(kHandler);
    m.rt.trap.MarkStep(4);
    // A resume with nothing to resume from is a failure like any other, so it goes to the armed
    // target and not to the label it was given.
    EXPECT_EQ(JumpOf([&] { m.rt.trap.ResumeAt(kAfter); }), kHandler);
    EXPECT_EQ(m.rt.trap.ErrorNumber(), rt::err::NoResume);
    EXPECT_EQ(m.rt.trap.ErrorAddress(), 4u);
    EXPECT_TRUE(m.rt.trap.ErrorHandlingActive());
  }
  {
    SCOPED_TRACE("no error being handled, nothing armed: the report");
    HeadlessRuntime m;
    m.rt.trap.MarkStep(4);
    EXPECT_EQ(JumpOf([&] { m.rt.trap.ResumeAt(kAfter); }), rt::kEndProgram);
    EXPECT_EQ(m.rt.trap.LastReport(), "Error 20  at pgm-ctr: 4 ");
  }
  {
    SCOPED_TRACE("an error being handled: goes to the label and ends the handling");
    HeadlessRuntime m;
    m.rt.trap.ArmErrorTarget(kHandler);
    EXPECT_EQ(JumpOf([&] { m.rt.trap.Raise(53); }), kHandler);
    EXPECT_EQ(JumpOf([&] { m.rt.trap.ResumeAt(kAfter); }), kAfter);
    EXPECT_EQ(m.rt.trap.ErrorNumber(), 0);
    EXPECT_FALSE(m.rt.trap.ErrorHandlingActive());
    EXPECT_EQ(m.rt.trap.ArmedTarget(), kHandler);
    // The next failure is trapped again.
    EXPECT_EQ(JumpOf([&] { m.rt.trap.Raise(76); }), kHandler);
  }
}

// A target armed during handling does not end the handling; it takes effect for the next failure
// after that.
TEST(ErrorTrap, ArmingReplacesTheTargetAndKeepsTheHandlingState) {
  HeadlessRuntime m;
  rt::ErrorTrap& trap = m.rt.trap;
  trap.ArmErrorTarget(kHandler);
  EXPECT_EQ(JumpOf([&] { trap.Raise(53); }), kHandler);
  trap.ArmErrorTarget(kAfter);
  EXPECT_TRUE(trap.ErrorHandlingActive());
  EXPECT_EQ(trap.ArmedTarget(), kAfter);
  // Unlike ResumeAt, this ends the handling without a jump.
  trap.EndErrorHandling();
  EXPECT_FALSE(trap.ErrorHandlingActive());
  EXPECT_EQ(trap.ErrorNumber(), 0);
  EXPECT_EQ(JumpOf([&] { trap.Raise(5); }), kAfter);
}

TEST(ErrorTrap, PendingArithmeticIsRaisedAtTheEndOfTheStep) {
  struct Case {
    double stored;
    bool overflows;
  };
  // The limit is FLT_MAX, about 3.4e38, and it still fits; 1e39 does not.
  const Case cases[] = {
      {1e39, true},
      {-1e39, true},
      {std::numeric_limits<double>::infinity(), true},
      {static_cast<double>(FLT_MAX), false},
      {-static_cast<double>(FLT_MAX), false},
      {2.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    HeadlessRuntime m;
    rt::Runtime& rt = m.rt;
    rt.trap.ArmErrorTarget(kHandler);
    rt.trap.MarkStep(10);
    EXPECT_EQ(JumpOf([&] { rt::StoreSingle(rt, c.stored); }), std::nullopt)
        << "nothing is raised inside the step";
    std::optional<rt::Label> jump = JumpOf([&] { rt.trap.RaisePendingArithmetic(); });
    if (c.overflows) {
      EXPECT_EQ(jump, kHandler);
      EXPECT_EQ(rt.trap.ErrorNumber(), rt::err::Overflow);
      EXPECT_EQ(rt.trap.ErrorAddress(), 10u);
      // Ends the handling so that an error left over by mistake would be trapped again in the
      // check below.
      rt.trap.EndErrorHandling();
    } else {
      EXPECT_EQ(jump, std::nullopt);
    }
    EXPECT_EQ(JumpOf([&] { rt.trap.RaisePendingArithmetic(); }), std::nullopt)
        << "raised once only";
  }
}

// Had the overflow survived the failed read, it would be raised while the handler is active, where
// it cannot be trapped, and would end the program.
TEST(ErrorTrap, AbandonedStepDropsItsPendingArithmetic) {
  HeadlessRuntime m;
  rt::Runtime& rt = m.rt;
  rt.trap.ArmErrorTarget(kHandler);
  rt.trap.MarkStep(3);
  EXPECT_EQ(JumpOf([&] {
              rt::StoreSingle(rt, 1e39);
              rt.files.ReadNumber(20);  // fails before the step ends
            }),
            kHandler);
  EXPECT_EQ(rt.trap.ErrorNumber(), rt::err::BadFileMode);
  rt.trap.MarkStep(4);
  EXPECT_EQ(JumpOf([&] { rt.trap.RaisePendingArithmetic(); }), std::nullopt)
      << "the handler's step must not fail for the abandoned one";
  EXPECT_TRUE(rt.trap.ErrorHandlingActive());
}

TEST(ErrorTrap, FirstPendingArithmeticErrorWins) {
  HeadlessRuntime m;
  rt::ErrorTrap& trap = m.rt.trap;
  trap.ArmErrorTarget(kHandler);
  // Only one error is kept per step: the later overflow must not replace the division by zero.
  trap.SetPendingArithmetic(rt::err::DivisionByZero);
  trap.SetPendingArithmetic(rt::err::Overflow);
  EXPECT_EQ(JumpOf([&] { trap.RaisePendingArithmetic(); }), kHandler);
  EXPECT_EQ(trap.ErrorNumber(), rt::err::DivisionByZero);
}

}  // namespace
