// What the program does when things go wrong, with real files and the real interpreter: a
// command line that does not fit runs nothing, a command that fails is shown as failed, a
// CONFIG.DTA that is no file does not hold the start up, an error report ends the program
// visibly and as a failure, and Ctrl+Break reaches a command that blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

namespace fs = std::filesystem;

bool ShowsNoticeOne(const testsupport::Screen& s) {
  return HasAt(Row(s, 1), 1, kNoticeOne);
}

bool AnyDelayShows(const testsupport::ProgramRun& run, const std::string& text) {
  for (const testsupport::Screen& s : run.delayScreens) {
    if (Contains(s, text)) return true;
  }
  return false;
}

// ---- command lines that do not fit ----

// Each line is longer than the interpreter takes, and its first 255 characters would be
// another command that does harm: "DEL <dir>\*.txt" of "DEL <dir>\*.txt.bak"; "COPY
// <dir>\a" of "COPY <dir>\a* DST", copying one file to the wrong place before the move
// deletes them all.
struct LongLineCase {
  std::string name;
  std::string dir;   // the source directory, made with the files below
  std::string keys;  // the item and its answers, after the notices
  std::string error;
};

void PrintTo(const LongLineCase& c, std::ostream* os) {
  *os << c.name;
}

class LinesThatDoNotFit : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LinesThatDoNotFit, RunNothingAndShowTheErrorScreen) {
  const LongLineCase& c = GetParam();
  TextWorkspace ws;
  ws.Mkdir(c.dir);
  ws.Mkdir("DST");
  for (const char* name : {"a", "ab", "x.txt", "x.txt.bak"}) ws.Write(c.dir + "/" + name, name);
  auto run = RunInProcess(ws, kNotices + c.keys + "{SNAP error}n{SNAP next}");
  testsupport::Screen s = run.snaps["error"];
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_TRUE(HasAt(Row(s, 10), 10, c.error));
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  for (const char* name : {"a", "ab", "x.txt", "x.txt.bak"}) {
    EXPECT_EQ(ws.Read(c.dir + "/" + name), name) << name;
  }
  EXPECT_TRUE(fs::is_empty(ws.work() / "DST"));
  EXPECT_FALSE(ws.Exists("a"));  // where the cut copy line would have put it
  EXPECT_THAT(s, Not(ScreenHas("YOU ARE ABOUT TO DELETE")));
  EXPECT_FALSE(AnyDelayShows(run, "COMPLETE."));
  EXPECT_TRUE(ShowsNoticeOne(run.snaps["next"]));
}

const std::string kDir245(245, 'd');
const std::string kDir248(248, 'e');

INSTANTIATE_TEST_SUITE_P(
    Items, LinesThatDoNotFit,
    ::testing::Values(LongLineCase{"Delete", kDir245, "7\n" + kDir245 + "\n*.txt.bak\n",
                                   "ERROR TYPE 5 AT ADDRESS 470 "},
                      LongLineCase{"Move", kDir248, "5\n" + kDir248 + "\nDST\na*\n",
                                   "ERROR TYPE 5 AT ADDRESS 440 "},
                      LongLineCase{"Copy", kDir248, "4\n" + kDir248 + "\nDST\na*\n",
                                   "ERROR TYPE 5 AT ADDRESS 430 "}),
    [](const auto& test) { return test.param.name; });

// ---- commands that fail ----

// The interpreter's own messages stay, the failure is said on row 22 below them, and the
// key wait gives the time to read it; then the common tail. The message that a success
// gets, and its delay, do not come.
struct FailureCase {
  std::string name;
  std::string keys;                           // after the notices, up to the snapshot
  std::string said;                           // by the interpreter
  std::string message;                        // by the program, on row 22
  std::string success;                        // the message that must not come
  std::vector<std::string> kept;              // files still there
  std::vector<std::string> alsoWritten = {};  // further files, each holding its name
  std::vector<std::string> readOnly = {};     // files whose owner may not write them
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandsThatFail : public ::testing::TestWithParam<FailureCase> {};

const std::string kNotEveryFileCopied = "NOT EVERY FILE WAS COPIED. NOTHING WAS DELETED.";

TEST_P(CommandsThatFail, AreShownAsFailedUntilAKeyIsPressed) {
  const FailureCase& c = GetParam();
  TextWorkspace ws;
  ws.Mkdir("SRC");
  ws.Mkdir("DST");
  ws.Write("SRC/A.TXT", "alpha\r\n");
  for (const std::string& name : c.alsoWritten) ws.Write(name, name);
  for (const std::string& name : c.readOnly) {
    fs::permissions(ws.work() / name, fs::perms::owner_read | fs::perms::group_read);
  }
  auto run = RunInProcess(ws, kNotices + c.keys + "{SNAP failed}n{SNAP next}");
  testsupport::Screen s = run.snaps["failed"];
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_THAT(s, ScreenHas(c.said));
  EXPECT_EQ(Row(s, 22), Padded(c.message));
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  EXPECT_THAT(s, Not(ScreenHas(c.success)));
  EXPECT_FALSE(AnyDelayShows(run, c.success));
  for (const std::string& name : c.kept) EXPECT_TRUE(ws.Exists(name)) << name;
  EXPECT_TRUE(ShowsNoticeOne(run.snaps["next"]));
}

INSTANTIATE_TEST_SUITE_P(Items, CommandsThatFail,
                         ::testing::Values(FailureCase{"DeleteFindsNoFile",
                                                       "7\nSRC\nNONE.TXT\n",
                                                       "File not found",
                                                       "DELETION NOT COMPLETE.",
                                                       "DELETION COMPLETE.",
                                                       {"SRC/A.TXT"}},
                                           FailureCase{"DeleteOfAllAnsweredNo",
                                                       "7\nSRC\n*.*\nN",
                                                       "All files in directory will be deleted!",
                                                       "DELETION NOT COMPLETE.",
                                                       "DELETION COMPLETE.",
                                                       {"SRC/A.TXT"}},
                                           FailureCase{"MoveDeleteAnsweredNo",
                                                       "5\nSRC\nDST\n*.*\nY\nN",
                                                       "All files in directory will be deleted!",
                                                       "MOVE NOT COMPLETE.",
                                                       "MOVE COMPLETE.",
                                                       {"SRC/A.TXT", "DST/A.TXT"}},
                                           FailureCase{"CopyToAMissingDirectory",
                                                       "4\nSRC\nNOWHERE\\SUB\n*.TXT\n",
                                                       "not found",
                                                       "COPY NOT COMPLETE.",
                                                       "NOTICE ONE",
                                                       {"SRC/A.TXT"}},
                                           FailureCase{"CopyFindsNoFile",
                                                       "4\nSRC\nDST\nNONE.TXT\n",
                                                       "File not found",
                                                       "COPY NOT COMPLETE.",
                                                       "NOTICE ONE",
                                                       {"SRC/A.TXT"}},
                                           // Read-only files are kept; a mask goes on.
                                           FailureCase{"DeleteOfAReadOnlyFile",
                                                       "7\nSRC\nRO.TXT\n",
                                                       "Access denied - RO.TXT",
                                                       "DELETION NOT COMPLETE.",
                                                       "DELETION COMPLETE.",
                                                       {"SRC/RO.TXT", "SRC/A.TXT"},
                                                       {"SRC/RO.TXT"},
                                                       {"SRC/RO.TXT"}},
                                           FailureCase{"DeleteByAMaskKeepsTheReadOnlyFile",
                                                       "7\nSRC\n*.TXT\n",
                                                       "Access denied - RO.TXT",
                                                       "DELETION NOT COMPLETE.",
                                                       "DELETION COMPLETE.",
                                                       {"SRC/RO.TXT"},
                                                       {"SRC/RO.TXT"},
                                                       {"SRC/RO.TXT"}},
                                           FailureCase{"MoveOfAReadOnlyFile",
                                                       "5\nSRC\nDST\n*.TXT\nY\n",
                                                       "Access denied - A.TXT",
                                                       "MOVE NOT COMPLETE.",
                                                       "MOVE COMPLETE.",
                                                       {"SRC/A.TXT", "DST/A.TXT"},
                                                       {},
                                                       {"SRC/A.TXT"}},
                                           // A copy that did not copy every file, and one
                                           // into a device: the move deletes nothing.
                                           FailureCase{"MoveOverAnOldFileAnsweredNo",
                                                       "5\nSRC\nDST\n*.TXT\nN",
                                                       "Overwrite",
                                                       kNotEveryFileCopied,
                                                       "YOU ARE ABOUT TO DELETE",
                                                       {"SRC/A.TXT", "DST/A.TXT"},
                                                       {"DST/A.TXT"}},
                                           FailureCase{"MoveWithSomeFilesCopied",
                                                       "5\nSRC\nDST\n*.TXT\n",
                                                       "1 File(s) copied",
                                                       kNotEveryFileCopied,
                                                       "YOU ARE ABOUT TO DELETE",
                                                       {"SRC/A.TXT", "SRC/B.TXT", "DST/A.TXT"},
                                                       {"SRC/B.TXT", "DST/B.TXT"},
                                                       {"DST/B.TXT"}},
                                           FailureCase{"MoveIntoTheNullDevice",
                                                       "5\nSRC\nNUL\n*.TXT\n",
                                                       "1 File(s) copied",
                                                       kNotEveryFileCopied,
                                                       "YOU ARE ABOUT TO DELETE",
                                                       {"SRC/A.TXT"}},
                                           FailureCase{"MoveIntoTheNullDeviceWithATrailingBlank",
                                                       "5\nSRC\nNUL \n*.TXT\n",
                                                       "1 File(s) copied",
                                                       kNotEveryFileCopied,
                                                       "YOU ARE ABOUT TO DELETE",
                                                       {"SRC/A.TXT"}},
                                           FailureCase{"MoveIntoADeviceFile",
                                                       "5\nSRC\nC:\\dev\\null\n*.TXT\n",
                                                       "1 File(s) copied",
                                                       kNotEveryFileCopied,
                                                       "YOU ARE ABOUT TO DELETE",
                                                       {"SRC/A.TXT"}},
                                           // A directory that holds a device of the
                                           // source's name.
                                           FailureCase{"MoveIntoADeviceOfTheSourcesName",
                                                       "5\nSRC\nC:\\dev\nNULL\n",
                                                       "Access denied - C:\\dev\\null",
                                                       kNotEveryFileCopied,
                                                       "YOU ARE ABOUT TO DELETE",
                                                       {"SRC/NULL"},
                                                       {"SRC/NULL"}}),
                         [](const auto& test) { return test.param.name; });

// ---- what the interpreter says, as the items show it ----

// Item 6 hands its answers to TYPE: the message names the file as the user wrote it, in the
// DOS form, and a link whose file is gone is a missing file.
TEST(DisplayFileContents, TheMessageNamesTheFileAsItWasAskedFor) {
  TextWorkspace ws;
  fs::create_symlink("GONE.TXT", ws.work() / "OLD.TXT");
  const struct {
    const char* answers;  // directory, file
    const char* said;
  } cases[] = {
      {"\n\n", "Access denied - \\ "},
      {".\nOLD.TXT\n", "File not found - .\\OLD.TXT "},
  };
  for (const auto& c : cases) {
    auto run = RunInProcess(ws, kNotices + "6\n" + c.answers + "{SNAP shown}n");
    testsupport::Screen s = run.snaps["shown"];
    SCOPED_TRACE(testsupport::Dump(s));
    EXPECT_TRUE(HasAt(Row(s, 3), 1, c.said)) << c.answers;
    EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  }
}

// ---- the program's own file ----

TEST(ConfigFile, AFifoIsRefusedAtOnceAndTheReportEndsTheRunAsAFailure) {
  testsupport::Workspace ws;
  ASSERT_EQ(mkfifo((ws.work() / "CONFIG.DTA").c_str(), 0644), 0);
  // Reading it fails into the question, which cannot create it either: that second failure
  // comes while the first is handled, so the report ends the program.
  auto run = RunScript(ws, "", testsupport::ScriptOptions().WithHangGuard(60));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Error 75  at pgm-ctr: 110 \nended\n");
  EXPECT_THAT(run.screen, ScreenHas("Error 75  at pgm-ctr: 110 "));
  EXPECT_TRUE(fs::is_fifo(ws.work() / "CONFIG.DTA"));
}

TEST(ConfigFile, ADeviceIsNotTakenForIt) {
  testsupport::Workspace ws;
  fs::create_symlink("/dev/zero", ws.work() / "CONFIG.DTA");
  auto run = RunInProcess(ws, "");
  EXPECT_EQ(run.result.errorReport, "Error 75  at pgm-ctr: 110 ");
  EXPECT_EQ(run.result.exitCode, 1);
}

// ---- the words after an error report ----

struct WordsCase {
  std::string name;
  std::string config;  // CONFIG.DTA's bytes; "link" for a link to a device
  host::Adapter adapter;
  std::optional<std::string> comspec;
  std::string keys;
  std::string report;
  std::string words;  // "DIR" stands for the directory the program runs in
};

void PrintTo(const WordsCase& c, std::ostream* os) {
  *os << c.name;
}

class ReportWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ReportWords, SayWhatFailedOnWhatAndWhy) {
  const WordsCase& c = GetParam();
  TextWorkspace ws;
  if (c.config == "link") {
    fs::remove(ws.work() / "CONFIG.DTA");
    fs::create_symlink("/dev/zero", ws.work() / "CONFIG.DTA");
  } else {
    ws.Write("CONFIG.DTA", c.config);
  }
  auto run = RunInProcess(
      ws, c.keys, testsupport::ProgramOptions().WithAdapter(c.adapter).WithComspec(c.comspec));
  EXPECT_EQ(run.result.errorReport, c.report);
  std::string words = c.words;
  if (const std::size_t at = words.find("DIR"); at != std::string::npos) {
    words.replace(at, 3, fs::canonical(ws.work()).string());
  }
  EXPECT_EQ(run.result.errorInWords, words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportWords,
    ::testing::Values(
        WordsCase{"ConfigCannotBeWritten", "link", host::Adapter::Vga, DIRCMD_PATH, "",
                  "Error 75  at pgm-ctr: 110 ", "cannot write CONFIG.DTA in DIR: access denied"},
        WordsCase{"NoComspec", "0\r\n", host::Adapter::Vga, std::nullopt, "3\n",
                  "Error 5  at pgm-ctr: 210 ",
                  "cannot run TYPE ASPMSG.HLP: COMSPEC names no command interpreter"},
        WordsCase{"InterpreterMissing", "0\r\n", host::Adapter::Vga, "/nonexistent/dircmd", "3\n",
                  "Error 76  at pgm-ctr: 210 ",
                  "cannot run the command interpreter /nonexistent/dircmd: path not found"},
        WordsCase{"ModeTheAdapterCannotShow", "9\r\n", host::Adapter::Cga, DIRCMD_PATH, "2\n",
                  "Error 5  at pgm-ctr: 160 ",
                  "cannot set the display mode 9: the display adapter cannot show it"},
        // Storing the answer works on no file: the reason alone.
        WordsCase{"AnswerTooLarge", "", host::Adapter::Vga, DIRCMD_PATH, "1E39\n",
                  "Error 6  at pgm-ctr: 120 ", "a number too large to hold"}),
    [](const auto& test) { return test.param.name; });

// Without a report there is nothing to say.
TEST(ReportWords, NoneWithoutAReport) {
  TextWorkspace ws;
  auto run = RunInProcess(ws, kNotices + "10\n");
  EXPECT_EQ(run.result.errorReport, "");
  EXPECT_EQ(run.result.errorInWords, "");
}

// ---- Ctrl+Break during a command that reads no keys ----

// An interpreter for the notices that blocks in the line given for the item, reading no
// key, long enough for the test to see a break that never came.
void WriteBlockingInterpreter(const testsupport::Workspace& ws, const std::string& prelude) {
  const fs::path script = ws.out() / "blocking.sh";
  testsupport::WriteFile(script, "#!/bin/sh\ncase \"$2\" in DEL*) " + prelude +
                                     " exec sleep 20;; esac\nexec " DIRCMD_PATH " \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all);
}

struct BreakCase {
  std::string name;
  std::string prelude;  // before the blocking command
  std::string breaks;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << c.name;
}

class BreakDuringABlockedCommand : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakDuringABlockedCommand, EndsItAndTheFailureIsShown) {
  TextWorkspace ws;
  ws.Mkdir("SRC");
  ws.Write("SRC/A.TXT", "alpha\r\n");
  WriteBlockingInterpreter(ws, GetParam().prelude);
  auto run =
      RunScript(ws, kNotices + "7\nSRC\nA.TXT\n" + GetParam().breaks + "{SNAP failed}n{SNAP next}",
                testsupport::ScriptOptions().WithComspec((ws.out() / "blocking.sh").string()));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.HasSnap("failed")) << run.out;
  testsupport::Screen s = run.Snap("failed");
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_EQ(Row(s, 22), Padded("DELETION NOT COMPLETE."));
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
  EXPECT_TRUE(ws.Exists("SRC/A.TXT"));
}

// A command that ends on the interrupt, and one that ignores it and is ended by the next
// break.
INSTANTIATE_TEST_SUITE_P(Cases, BreakDuringABlockedCommand,
                         ::testing::Values(BreakCase{"Interrupted", "", "{BREAK}"},
                                           BreakCase{"IgnoresTheInterrupt", "trap '' INT;",
                                                     "{BREAK}{BREAK}"}),
                         [](const auto& test) { return test.param.name; });

// A snapshot after a break shows what the break led to: MORE ended and the item's
// press-any-key line, not the page it was showing.
TEST(BreakDuringACommandThatWaitsForAKey, IsSeenByTheNextSnapshot) {
  TextWorkspace ws;
  std::string lines;
  for (int i = 1; i <= 200; ++i) lines += "LINE " + std::to_string(i) + "\r\n";
  ws.Write("LONG.TXT", lines);
  auto run = RunScript(ws, kNotices + "6\n.\nLONG.TXT\n{SNAP more}{BREAK}{SNAP after}x{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.HasSnap("more") && run.HasSnap("after")) << run.out;
  EXPECT_THAT(run.Snap("more"), ScreenHas("-- More --"));
  const testsupport::Screen after = run.Snap("after");
  SCOPED_TRACE(testsupport::Dump(after));
  EXPECT_TRUE(HasAt(Row(after, 23), 20, kKeyWaitLine));
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

// ---- key scripts ----

TEST(DirmgrScript, RefusesAKeyScriptTooLargeToHold) {
  TextWorkspace ws;
  testsupport::WriteFile(ws.out() / "huge.keys", std::string((1 << 20) + 1, 'n'));
  auto run = RunScript(ws, "",
                       testsupport::ScriptOptions()
                           .WithArgs({"--keys", (ws.out() / "huge.keys").string()})
                           .WithoutKeysFile()
                           .WithHangGuard(60));
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("a key script is at most 1048576 bytes"));
  EXPECT_FALSE(run.Ended() || run.Waiting()) << run.out;
}

}  // namespace
