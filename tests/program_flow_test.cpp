// The program run in this process on a headless machine with the real interpreter: the
// start-up checks, the end of the program, the messages that stand during a delay, and the
// move of files with its confirmation, the progress of a slow copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::Not;
using namespace testsupport;

struct StartupCase {
  int major;
  std::size_t memory;
  std::string message;  // empty: the program starts
};

class StartupChecks : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupChecks, RefuseToStartWithTheirMessage) {
  Workspace ws;
  auto run = RunInProcess(ws, "", ProgramOptions().WithPrepare([](host::HeadlessMachine& pc) {
    pc.dos.setVersion(GetParam().major, 0);
    pc.dos.setAvailableMemory(GetParam().memory);
  }));
  SCOPED_TRACE(testsupport::Dump(run.screen));
  EXPECT_EQ(run.result.exitCode, 0);
  if (GetParam().message.empty()) {
    // It went on to the question, which waits for an answer.
    EXPECT_TRUE(run.result.halted);
    EXPECT_TRUE(HasAt(Row(run.screen, 11), 10, "SELECT 1, 2 OR 3: "));
    EXPECT_TRUE(ws.Exists("CONFIG.DTA"));
  } else {
    EXPECT_FALSE(run.result.halted);
    EXPECT_EQ(Row(run.screen, 1), Padded(GetParam().message));
    EXPECT_FALSE(ws.Exists("CONFIG.DTA"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupChecks,
    ::testing::Values(StartupCase{1, 512 * 1024, "Requires DOS #2.XX/3.XX"},
                      StartupCase{1, 1024, "Requires DOS #2.XX/3.XX"},
                      StartupCase{3, 64 * 1024 - 1, "Program too big to fit in memory"},
                      StartupCase{2, 64 * 1024, ""}, StartupCase{3, 512 * 1024, ""}));

TEST(MonitorQuestion, TheFileIsEmptiedBeforeTheAnswerIsTyped) {
  for (const char* stored : {"", "5\r\n", "9\r\n"}) {
    SCOPED_TRACE(stored);
    Workspace ws;
    if (*stored) ws.Write("CONFIG.DTA", stored);
    bool asked = false;
    auto run = RunInProcess(ws, "{SNAP question}",
                            ProgramOptions()
                                .WithAdapter(host::Adapter::Cga)
                                .WithOnSnap([&](const std::string&, host::HeadlessMachine&) {
                                  asked = true;
                                  EXPECT_TRUE(ws.Exists("CONFIG.DTA"));
                                  EXPECT_EQ(ws.Read("CONFIG.DTA"), "");
                                }));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(run.result.halted);
  }
}

struct EndCase {
  int mode;
  bool menuStays;  // the display mode is the one found at start-up
};

class QuitItem : public ::testing::TestWithParam<EndCase> {};

TEST_P(QuitItem, GivesTheDisplayBackAsItWasFound) {
  Workspace ws;
  ws.SetMode(GetParam().mode);
  auto run = RunInProcess(ws, kNotices + "10\n",
                          ProgramOptions().WithPrepare([](host::HeadlessMachine& pc) {
                            pc.video.setCursorShape(2, 11);
                            pc.video.setCursorVisible(true);
                          }));
  EXPECT_FALSE(run.result.halted);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_TRUE(run.result.errorReport.empty());
  SCOPED_TRACE(testsupport::Dump(run.screen));
  EXPECT_EQ(run.modeAtEnd, 0);
  EXPECT_EQ(run.paletteAtEnd, host::kDefaultPalette);
  EXPECT_EQ(run.cursorAtEnd.startLine, 2);
  EXPECT_EQ(run.cursorAtEnd.endLine, 11);
  EXPECT_TRUE(run.cursorAtEnd.visible);
  if (GetParam().menuStays) {
    // No closing message and no clearing: the menu and the answer stay.
    EXPECT_TRUE(HasAt(Row(run.screen, 22), 30, " 10. QUIT"));
    EXPECT_TRUE(HasAt(Row(run.screen, 23), 30, "   SELECT 1 THROUGH 10 :  10"));
    EXPECT_EQ(run.cursorAtEnd.row, 23);
    EXPECT_EQ(run.cursorAtEnd.col, 0);
  } else {
    // Going back to text mode cleared the screen.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(run.screen, row), Padded(""));
    EXPECT_EQ(run.cursorAtEnd.row, 0);
    EXPECT_EQ(run.cursorAtEnd.col, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, QuitItem,
                         ::testing::Values(EndCase{0, true}, EndCase{2, false}, EndCase{9, false}),
                         [](const auto& test) { return "Mode" + std::to_string(test.param.mode); });

TEST(ErrorReport, IsKeptForTheFrontEndWhenTheReturnToTextModeClearsIt) {
  Workspace ws;
  ws.SetMode(9);
  auto run = RunInProcess(ws, "2\n", ProgramOptions().WithComspec(std::nullopt));
  EXPECT_FALSE(run.result.halted);
  EXPECT_EQ(run.result.exitCode, 1);  // an end with an error report is a failure
  EXPECT_EQ(run.result.errorReport, "Error 5  at pgm-ctr: 210 ");
  EXPECT_EQ(run.modeAtEnd, 0);
  EXPECT_THAT(run.screen, Not(ScreenHas("Error")));
}

// The last screen a delay found, which is where the item's closing message stands.
testsupport::Screen LastDelayScreen(const testsupport::ProgramRun& run) {
  return run.delayScreens.empty() ? testsupport::Screen{} : run.delayScreens.back();
}

TEST(DeleteFiles, DeletionCompleteStandsBelowTheLastAnswerForOneAndAHalfSeconds) {
  TextWorkspace ws;
  ws.Mkdir("OLD");
  ws.Write("OLD/X.TXT", "x");
  auto run = RunInProcess(ws, kNotices + "7\nOLD\n*.TXT\n");
  testsupport::Screen s = LastDelayScreen(run);
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_EQ(Row(s, 1), Padded("ENTER DIRECTORY TO DELETE FILES FROM (SHOW FULL PATH): OLD"));
  EXPECT_EQ(Row(s, 2), Padded("ENTER FILE(s) TO DELETE (WILD CARDS OK): *.TXT"));
  EXPECT_TRUE(HasAt(Row(s, 3), 1, "DELETION COMPLETE."));
  EXPECT_EQ(run.delayWaits, 27u);
  EXPECT_FALSE(ws.Exists("OLD/X.TXT"));
}

// All the files of a home directory are the user's own: its hidden files stay.
TEST(DeleteFiles, AllFilesOfAHomeDirectoryLeaveItsHiddenFiles) {
  TextWorkspace ws;
  ws.Mkdir("HOME");
  for (const char* name : {"HOME/.bashrc", "HOME/.profile", "HOME/NOTES.TXT"}) ws.Write(name, name);
  auto run = RunInProcess(ws, kNotices + "7\nHOME\n*.*\nY");
  testsupport::Screen s = LastDelayScreen(run);
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_THAT(s, ScreenHas("DELETION COMPLETE."));
  EXPECT_FALSE(ws.Exists("HOME/NOTES.TXT"));
  EXPECT_EQ(ws.Read("HOME/.bashrc"), "HOME/.bashrc");
  EXPECT_EQ(ws.Read("HOME/.profile"), "HOME/.profile");
}

TEST(RemoveDirectories, TheRemovalMessageStandsOverTheListing) {
  TextWorkspace ws;
  ws.Mkdir("EMPTY");
  auto run = RunInProcess(ws, kNotices + "8\nEMPTY\n");
  testsupport::Screen s = LastDelayScreen(run);
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_TRUE(HasAt(Row(s, 2), 1, "DIRECTORY EMPTY REMOVED."));
  EXPECT_THAT(s, ScreenHas("Directory of"));
  EXPECT_EQ(run.delayWaits, 27u);
  EXPECT_FALSE(ws.Exists("EMPTY"));
}

// A workspace with two files to move from SRC to DST.
struct MoveWorkspace : TextWorkspace {
  MoveWorkspace() {
    Mkdir("SRC");
    Mkdir("DST");
    Write("SRC/A.TXT", "alpha\r\n");
    Write("SRC/B.TXT", "bravo\r\n");
  }
};

struct MoveAnswer {
  std::string typed;
  bool deletes;
};

class MoveFiles : public ::testing::TestWithParam<MoveAnswer> {};

TEST_P(MoveFiles, DeletesTheSourcesOnlyOnAnExactYes) {
  MoveWorkspace ws;
  auto run = RunInProcess(
      ws, kNotices + "5\nSRC\nDST\n*.TXT\n{SNAP ask}" + GetParam().typed + "\n{SNAP next}");
  testsupport::Screen ask = run.snaps["ask"];
  SCOPED_TRACE(testsupport::Dump(ask));
  // The copy's report was cleared before the question.
  EXPECT_EQ(Row(ask, 1), Padded("YOU ARE ABOUT TO DELETE *.TXT FROM SRC"));
  EXPECT_EQ(Row(ask, 2), Padded("DO YOU WANT TO CONTINUE? Y/N: "));
  EXPECT_EQ(Row(ask, 3), Padded(""));

  EXPECT_EQ(ws.Read("DST/A.TXT"), "alpha\r\n");
  EXPECT_EQ(ws.Read("DST/B.TXT"), "bravo\r\n");
  EXPECT_EQ(ws.Exists("SRC/A.TXT"), !GetParam().deletes);
  EXPECT_EQ(ws.Exists("SRC/B.TXT"), !GetParam().deletes);
  if (GetParam().deletes) {
    testsupport::Screen s = LastDelayScreen(run);
    SCOPED_TRACE(testsupport::Dump(s));
    EXPECT_TRUE(HasAt(Row(s, 3), 1, "MOVE COMPLETE."));
    EXPECT_EQ(run.delayWaits, 9u);
  } else {
    // Straight to the next pass: no message and no delay.
    EXPECT_EQ(run.delayWaits, 0u);
  }
  EXPECT_TRUE(HasAt(Row(run.snaps["next"], 1), 1, kNoticeOne));
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveFiles,
                         ::testing::Values(MoveAnswer{"y", true}, MoveAnswer{"Y", true},
                                           MoveAnswer{"yes", false}, MoveAnswer{"n", false},
                                           MoveAnswer{"", false}, MoveAnswer{" Y", true},
                                           MoveAnswer{"Y ", false}));

// A directory named as a device is that directory: the files are moved into it.
TEST(MoveIntoADirectoryNamedNul, PutsTheFilesThere) {
  MoveWorkspace ws;
  ws.Mkdir("NUL");
  auto run = RunInProcess(ws, kNotices + "5\nSRC\nNUL\n*.TXT\nY\n{SNAP next}");
  testsupport::Screen s = LastDelayScreen(run);
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_TRUE(HasAt(Row(s, 3), 1, "MOVE COMPLETE."));
  EXPECT_EQ(ws.Read("NUL/A.TXT"), "alpha\r\n");
  EXPECT_EQ(ws.Read("NUL/B.TXT"), "bravo\r\n");
  EXPECT_FALSE(ws.Exists("SRC/A.TXT"));
  EXPECT_FALSE(ws.Exists("SRC/B.TXT"));
}

class FailedMoveCopy : public ::testing::TestWithParam<std::string> {};

TEST_P(FailedMoveCopy, DeletesNothingAndLeavesTheCopysMessagesToRead) {
  MoveWorkspace ws;
  auto run =
      RunInProcess(ws, kNotices + "5\nSRC\n" + GetParam() + "\n*.TXT\n{SNAP failed}n{SNAP next}");
  testsupport::Screen s = run.snaps["failed"];
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_TRUE(HasAt(Row(s, 1), 1, "ENTER DIRECTORY TO MOVE FILES FROM (SHOW FULL PATH): SRC"));
  EXPECT_TRUE(HasAt(Row(s, 3), 1, "ENTER FILE(s) TO MOVE (WILD CARDS OK): *.TXT"));
  EXPECT_NE(Row(s, 4), Padded(""));  // what the copy said
  EXPECT_EQ(Row(s, 22), Padded("NOT EVERY FILE WAS COPIED. NOTHING WAS DELETED."));
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  EXPECT_THAT(s, Not(ScreenHas("YOU ARE ABOUT TO DELETE")));
  EXPECT_EQ(ws.Read("SRC/A.TXT"), "alpha\r\n");
  EXPECT_EQ(ws.Read("SRC/B.TXT"), "bravo\r\n");
  EXPECT_EQ(run.delayWaits, 0u);
  EXPECT_TRUE(HasAt(Row(run.snaps["next"], 1), 1, kNoticeOne));
}

// A target below a missing directory, and the source directory itself.
INSTANTIATE_TEST_SUITE_P(Cases, FailedMoveCopy, ::testing::Values("NOWHERE\\SUB", "SRC"));

}  // namespace

// The colours a screen stands in, seen at the cell where a known text begins.
struct ColourCase {
  std::string name;
  std::string keys;  // up to {SNAP s}
  int row, col;      // from 1
  std::string text;  // expected there
  uint8_t attribute;
};

class ItemColours : public ::testing::TestWithParam<ColourCase> {};

// The main cycle sets light grey on blue; the items that list or show something set light
// grey on black before it; the copy, move and delete items set nothing.
TEST_P(ItemColours, FollowTheMainCycleOrTheItemsOwnSetting) {
  TextWorkspace ws;
  ws.Mkdir("SRC");
  ws.Mkdir("FULL");
  ws.Write("SRC/A.TXT", "alpha\r\n");
  ws.Write("FULL/KEEP.TXT", "x\r\n");
  std::optional<host::Cell> cell;
  testsupport::Screen screen;
  RunInProcess(ws, GetParam().keys + "{SNAP s}",
               ProgramOptions().WithOnSnap([&](const std::string&, host::HeadlessMachine& pc) {
                 cell = pc.video.cell(GetParam().row - 1, GetParam().col - 1);
                 screen = host::ScreenLines(pc.video);
               }));
  ASSERT_TRUE(cell.has_value());
  SCOPED_TRACE(testsupport::Dump(screen));
  EXPECT_TRUE(HasAt(Row(screen, GetParam().row), GetParam().col, GetParam().text));
  EXPECT_EQ(cell->attr, GetParam().attribute);
}

INSTANTIATE_TEST_SUITE_P(
    Items, ItemColours,
    ::testing::Values(
        ColourCase{"Notice", "", 23, 20, kKeyWaitLine, 0x17},
        ColourCase{"MakeIntro", kNotices + "1\n", 10, 10, "You will be asked", 0x17},
        ColourCase{"MakeQuestions", kNotices + "1\nn", 14, 1, "IS THIS WHERE", 0x07},
        ColourCase{"ViewOther", kNotices + "2\nSRC\n*.*\n", 23, 20, kKeyWaitLine, 0x07},
        ColourCase{"ViewDefault", kNotices + "3\n", 23, 20, kKeyWaitLine, 0x07},
        ColourCase{"MoveFailedCopy", kNotices + "5\nSRC\nSRC\n*.TXT\n", 22, 1, "NOT EVERY FILE",
                   0x17},
        ColourCase{"MoveConfirm", kNotices + "5\nSRC\n.\n*.TXT\n", 1, 1, "YOU ARE ABOUT", 0x17},
        ColourCase{"Display", kNotices + "6\nSRC\nA.TXT\n", 23, 20, kKeyWaitLine, 0x07},
        ColourCase{"RemoveError", kNotices + "8\nFULL\n", 10, 10, "ERROR TYPE 75", 0x07}),
    [](const auto& test) { return test.param.name; });

class ItemsInModeTwo : public ::testing::TestWithParam<std::string> {};

// Mode 2 refuses colours, so the items that set them must leave them alone there.
TEST_P(ItemsInModeTwo, RunWithoutAnErrorScreen) {
  Workspace ws;
  ws.SetMode(2);
  ws.Mkdir("SRC");
  ws.Mkdir("EMPTY");
  ws.Write("SRC/A.TXT", "alpha\r\n");
  auto run = RunInProcess(ws, kNotices + GetParam() + "{SNAP s}");
  testsupport::Screen s = run.snaps["s"];
  SCOPED_TRACE(testsupport::Dump(s));
  ASSERT_FALSE(s.empty());
  EXPECT_THAT(s, Not(ScreenHas("ERROR TYPE")));
}

INSTANTIATE_TEST_SUITE_P(Items, ItemsInModeTwo,
                         ::testing::Values("1\nn", "2\nSRC\n*.*\n", "3\n", "6\nSRC\nA.TXT\n",
                                           "8\nEMPTY\n", "9\n"));

// A copy that takes long shows the interpreter's progress line on the program's screen, on
// the row below the answers, moving; the next screens are what they always are. The target
// is a FIFO that this test reads slowly.
TEST(CopyFiles, ASlowCopyShowsItsProgressBelowTheAnswers) {
  TextWorkspace ws;
  ws.Mkdir("SRC");
  const std::string data(3 << 20, 'x');
  ws.Write("SRC/BIG.DAT", data);
  const std::string fifoPath = (ws.work() / "slow.fifo").string();
  ASSERT_EQ(mkfifo(fifoPath.c_str(), 0644), 0);
  const int fifo = open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  // The reader looks at the machine only under the lock, and the last snapshot takes it away
  // from it, so it never looks at a machine that has gone.
  host::HeadlessMachine* machine = nullptr;
  std::atomic<bool> done{false};
  std::mutex rowsLock;
  std::vector<std::string> rows;  // row 4 whenever it changed
  std::string menuRow;
  size_t got = 0;
  std::thread reader([&] {
    char buf[65536];
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const ssize_t n = read(fifo, buf, sizeof buf);
      if (n > 0) got += static_cast<size_t>(n);
      std::lock_guard<std::mutex> hold(rowsLock);
      if (machine) {
        const std::string row = Row(host::ScreenLines(machine->video), 4);
        if (rows.empty() || rows.back() != row) rows.push_back(row);
      }
    }
  });
  auto run = RunInProcess(ws, kNotices + "4\nSRC\nslow.fifo\nBIG.DAT\n" + kNotices + "{SNAP menu}",
                          ProgramOptions()
                              .WithPrepare([&](host::HeadlessMachine& pc) {
                                std::lock_guard<std::mutex> hold(rowsLock);
                                machine = &pc;
                              })
                              .WithOnSnap([&](const std::string&, host::HeadlessMachine& pc) {
                                std::lock_guard<std::mutex> hold(rowsLock);
                                menuRow = Row(host::ScreenLines(pc.video), 23);
                                machine = nullptr;
                              }));
  done = true;
  reader.join();
  close(fifo);
  EXPECT_EQ(got, data.size());
  const std::regex form("BIG\\.DAT +([0-9]+)%  ([0-9,]+) of 3,145,728 bytes +");
  std::vector<std::string> shown;
  for (const std::string& row : rows) {
    if (std::regex_match(row, form)) shown.push_back(row);
  }
  EXPECT_GE(shown.size(), 2u) << "row 4 was: " << ::testing::PrintToString(rows);
  EXPECT_TRUE(HasAt(menuRow, 30, "   SELECT 1 THROUGH 10 :  "));
}
