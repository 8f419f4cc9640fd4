// The monitor question and CONFIG.DTA, end to end: dirmgr-script, the real interpreter and
// real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

namespace fs = std::filesystem;

// The question as it stands on the screen, rows 7 to 11.
void ExpectQuestion(const testsupport::Screen& screen) {
  SCOPED_TRACE(testsupport::Dump(screen));
  EXPECT_TRUE(HasAt(Row(screen, 7), 4,
                    "SINCE THIS VERSION WAS WRITTEN IN HIGH REOLUTION ON AN EGA MONITOR,"));
  EXPECT_TRUE(HasAt(Row(screen, 8), 1,
                    "IT WILL HAVE TO BE RUN IN HIGH RES IN BLACK AND WHITE, IF YOU HAVE"));
  EXPECT_TRUE(HasAt(Row(screen, 9), 1, "A CGA MONITOR."));
  EXPECT_TRUE(HasAt(Row(screen, 10), 10, "DO YOU HAVE 1. CGA, 2. EGA OR 3 VGA?"));
  EXPECT_TRUE(HasAt(Row(screen, 11), 10, "SELECT 1, 2 OR 3: "));
}

// The first notice with the key-wait line over row 23.
void ExpectFirstNotice(const testsupport::Screen& screen) {
  SCOPED_TRACE(testsupport::Dump(screen));
  EXPECT_EQ(Row(screen, 1).substr(0, testsupport::kNoticeOne.size()), testsupport::kNoticeOne);
  EXPECT_TRUE(HasAt(Row(screen, 23), 20, testsupport::kKeyWaitLine));
  EXPECT_THAT(screen, Not(ScreenHas("SELECT 1, 2 OR 3")));
}

TEST(MonitorQuestion, FirstRunAsksAndTheNextStartGoesStraightToTheNotices) {
  Workspace ws;
  auto first = RunScript(ws, "{SNAP question}3\n");
  ASSERT_EQ(first.status, 0) << first.err;
  ExpectQuestion(first.Snap("question"));
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "0\r\n");
  EXPECT_TRUE(first.Waiting()) << first.out;
  ExpectFirstNotice(first.screen);

  auto second = RunScript(ws, "");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(second.Waiting()) << second.out;
  ExpectFirstNotice(second.screen);
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "0\r\n");
}

struct Answer {
  std::string typed;
  std::string written;  // CONFIG.DTA afterwards
};

class AcceptedAnswer : public ::testing::TestWithParam<Answer> {};

TEST_P(AcceptedAnswer, WritesTheModeAndGoesOnToTheNotices) {
  Workspace ws;
  auto run = RunScript(ws, GetParam().typed + "\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ws.Read("CONFIG.DTA"), GetParam().written);
  EXPECT_TRUE(run.Waiting()) << run.out;
  ExpectFirstNotice(run.screen);
}

// A negative or fractional answer matches no adapter: the mode stays 0 from the failed read.
INSTANTIATE_TEST_SUITE_P(Cases, AcceptedAnswer,
                         ::testing::Values(Answer{"1", "2\r\n"}, Answer{"2", "9\r\n"},
                                           Answer{"3", "0\r\n"}, Answer{" 3 ", "0\r\n"},
                                           Answer{"-1", "0\r\n"}, Answer{"2.5", "0\r\n"}));

class RefusedAnswer : public ::testing::TestWithParam<std::string> {};

TEST_P(RefusedAnswer, AsksAgainFromTheTopWithTheFileLeftEmpty) {
  Workspace ws;
  auto run = RunScript(ws, GetParam() + "\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.Waiting()) << run.out;
  ExpectQuestion(run.screen);
  // Redrawn: the refused answer is gone from the prompt row.
  EXPECT_EQ(Row(run.screen, 11), testsupport::Padded("         SELECT 1, 2 OR 3: "));
  ASSERT_TRUE(ws.Exists("CONFIG.DTA"));
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedAnswer,
                         ::testing::Values("4", "0", "CGA", "", "3.5", "&HFFFF"));

TEST(MonitorQuestion, StoredEgaModeOnACgaAdapterBringsTheQuestionBack) {
  Workspace ws;
  ws.SetMode(9);
  auto run = RunScript(ws, "{SNAP question}3\n",
                       testsupport::ScriptOptions().WithArgs({"--adapter", "cga"}));
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectQuestion(run.Snap("question"));
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "0\r\n");
  ExpectFirstNotice(run.screen);
}

struct StoredValue {
  std::string bytes;
  bool asks;
};

class StoredSetting : public ::testing::TestWithParam<StoredValue> {};

TEST_P(StoredSetting, IsAcceptedOrAskedAbout) {
  Workspace ws;
  ws.Write("CONFIG.DTA", GetParam().bytes);
  auto run = RunScript(ws, "");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.Waiting()) << run.out;
  if (GetParam().asks) {
    ExpectQuestion(run.screen);
  } else {
    ExpectFirstNotice(run.screen);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredSetting,
                         ::testing::Values(StoredValue{"0\r\n", false}, StoredValue{"9", false},
                                           StoredValue{"  +9.00,x", false},
                                           StoredValue{"X\r\n", false}, StoredValue{"\r\n", false},
                                           StoredValue{"5\r\n", true}, StoredValue{"1\r\n", true},
                                           StoredValue{"-2\r\n", true}, StoredValue{"", true},
                                           StoredValue{"&HFFFF\r\n", true},
                                           StoredValue{"\x1A"
                                                       "0\r\n",
                                                       true}));

TEST(MonitorQuestion, AStoredFiveAnsweredMinusOneTwiceEndsWithTheErrorReport) {
  Workspace ws;
  ws.SetMode(5);
  // The first -1 writes 5 back and setting mode 5 fails into the question; the second time
  // the failure comes while that error is still being handled.
  auto run = RunScript(ws, "-1\n{SNAP again}-1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectQuestion(run.Snap("again"));
  EXPECT_TRUE(run.Ended()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Error 5  at pgm-ctr: 160 "));
  EXPECT_THAT(run.screen, ScreenHas("Error 5  at pgm-ctr: 160 "));
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "5\r\n");
}

TEST(MonitorQuestion, AStoredModeBeyondTheIntegerRangeOverflowsWhenItIsSet) {
  Workspace ws;
  ws.Write("CONFIG.DTA", "1E30\r\n");
  auto run = RunScript(ws, "-1\n{SNAP again}-1\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectQuestion(run.Snap("again"));
  EXPECT_TRUE(run.Ended()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Error 6  at pgm-ctr: 160 "));
}

TEST(MonitorQuestion, AnAnswerTooLargeOnAFirstRunEndsWithTheErrorReport) {
  Workspace ws;
  auto run = RunScript(ws, "1E39\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.Ended()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Error 6  at pgm-ctr: 120 "));
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "");
}

// An empty COMSPEC names no interpreter, so every command fails as without one.
TEST(MonitorQuestion, WithEmptyComspecTheFirstPassFailsIntoTheQuestionAndTheNextEndsTheProgram) {
  Workspace ws;
  ws.SetMode(0);
  auto run = RunScript(ws, "{SNAP question}3\n", testsupport::ScriptOptions().WithComspec(""));
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectQuestion(run.Snap("question"));
  EXPECT_TRUE(run.Ended()) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Error 5  at pgm-ctr: 210 "));
  EXPECT_EQ(ws.Read("CONFIG.DTA"), "0\r\n");
}

// ---- COMSPEC as dirmgr-script settles it at start ----

// Unset, it names the dircmd beside it, as dirmgr does; and a plain run, with or without a
// key script, leaves the user's CONFIG.DTA as it was.
TEST(Comspec, UnsetNamesTheDircmdBesideItAndAPlainRunKeepsTheSetting) {
  Workspace ws;
  ws.SetMode(9);
  ws.Write("ASPMSG.HLP", "NOTICE ONE\r\n");
  for (const std::string keys : {"", "{SNAP first}"}) {
    SCOPED_TRACE(keys);
    auto run = RunScript(ws, keys, testsupport::ScriptOptions().WithComspec(std::nullopt));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.Waiting()) << run.out;
    EXPECT_TRUE(HasAt(Row(run.screen, 1), 1, "NOTICE ONE")) << testsupport::Dump(run.screen);
    EXPECT_EQ(ws.Read("CONFIG.DTA"), "9\r\n");
  }
}

// A relative COMSPEC is the file it named at start, wherever item 1 goes later: a dircmd
// planted in that directory never runs. As a path it is taken in the start directory; a
// bare name is found on PATH.
TEST(Comspec, ARelativeOneIsTheFileItNamedAtStart) {
  const fs::path real = fs::path(DIRCMD_PATH);
  struct Case {
    std::string comspec;
    std::string path;
  };
  for (const Case& c : {Case{"./dircmd", "/usr/bin:/bin"},
                        Case{"dircmd", real.parent_path().string() + ":/usr/bin:/bin"}}) {
    SCOPED_TRACE(c.comspec);
    Workspace ws;
    ws.SetMode(0);
    fs::create_symlink(real, ws.work() / "dircmd");
    ws.Mkdir("SUB");
    ws.Write("SUB/ASPMSG.HLP", "SUB NOTICE\r\n");
    const fs::path marker = ws.out() / "planted-ran";
    ws.Write("SUB/dircmd", "#!/bin/sh\necho PLANTED\n: > " + marker.string() + "\n");
    fs::permissions(ws.work() / "SUB/dircmd", fs::perms::owner_all);

    const fs::path keys = ws.out() / "keys";
    testsupport::WriteFile(keys,
                           std::string(testsupport::kNotices) + "1\nn\nY\nSUB\nN\n{SNAP next}");
    std::vector<std::string> env = testsupport::EnvironmentWithout("PATH");
    std::erase_if(env, [](const std::string& e) { return e.starts_with("COMSPEC="); });
    env.push_back("PATH=" + c.path);
    env.push_back("COMSPEC=" + c.comspec);
    const testsupport::ProcessRun run = testsupport::RunProcess(
        {DIRMGR_SCRIPT_PATH, "--keys", keys.string(), "--snap-dir", (ws.out() / "snaps").string()},
        ws.work(), env, ws.out(), "relative");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(marker));
    const testsupport::Screen next =
        testsupport::SplitLines(testsupport::ReadFile(ws.out() / "snaps" / "next.txt"));
    EXPECT_TRUE(HasAt(Row(next, 1), 1, "SUB NOTICE")) << testsupport::Dump(next);
  }
}

}  // namespace
