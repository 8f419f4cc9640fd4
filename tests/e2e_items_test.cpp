// The menu items and the error screens, end to end: dirmgr-script, the real interpreter and
// real files in a temporary directory.
#include <gtest/gtest.h>

#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::Not;
using namespace testsupport;
namespace fs = std::filesystem;

// The text is 71 characters long. Behind the nine blanks the tests put before it, it fills an
// 80-column row exactly, which is why they compare the row without Padded.
const std::string kPathMessage =
    "ERROR! CHECK YOUR PATH! BAD DIRECTORY NAME OR DIRECTORY DOES NOT EXIST.";

// A pass starts with the first notice, so this tells that an item has finished and the program has
// gone round again. It holds only while the current directory still has the original notice file;
// tests that change to SUB have to look for something else.
bool ShowsNoticeOne(const testsupport::Screen& s) {
  return HasAt(Row(s, 1), 1, kNoticeOne);
}

TEST(MakeOrChangeDirectory, ListsTheArchivesAndAsksTheThreeQuestions) {
  TextWorkspace ws;
  ws.Write("BACKUP.LZH", "x");
  ws.Write("OTHER.TXT", "x");
  // kNotices brings the run to the menu, and 1 picks the item. The n is the key for the
  // introduction's wait, the two empty lines answer the first two questions, and N answers the
  // third. A bare Enter therefore has to count as no to changing directory, or the script would
  // fall out of step here.
  auto run = RunScript(ws, kNotices + "1\n{SNAP intro}n{SNAP here}\n\n{SNAP make}N\n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;

  testsupport::Screen intro = run.Snap("intro");
  SCOPED_TRACE(testsupport::Dump(intro));
  EXPECT_EQ(Row(intro, 10),
            Padded("         You will be asked to establish a directory in this routine."));
  EXPECT_TRUE(HasAt(Row(intro, 23), 20, kKeyWaitLine));

  testsupport::Screen here = run.Snap("here");
  SCOPED_TRACE(testsupport::Dump(here));
  EXPECT_THAT(here, ScreenHas("BACKUP.LZH"));
  EXPECT_THAT(here, Not(ScreenHas("OTHER.TXT")));
  EXPECT_TRUE(HasAt(Row(here, 14), 1, "IS THIS WHERE YOU WANT TO BE? Y/N: "));

  testsupport::Screen make = run.Snap("make");
  EXPECT_TRUE(HasAt(Row(make, 15), 1, "DO YOU WANT TO CHANGE DIRECTORY? Y/N: "));
  // The whole row is compared, so the second question mark and the blank after it are part of what
  // is expected. The prompt text ends at the colon and blank before them.
  EXPECT_EQ(Row(make, 16), Padded("DO YOU WANT TO MAKE A DIRECTORY? Y/N: ? "));

  // No to both: straight on to the next pass, in the same directory.
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

TEST(MakeOrChangeDirectory, AMissingPathShowsThePathMessageOnRowFifteen) {
  TextWorkspace ws;
  // The empty line after n answers the question on row 14, Y agrees to the change, and NOSUCH is
  // the path that fails. The n after the snapshot releases the key wait under the message.
  auto run = RunScript(ws, kNotices + "1\nn\nY\nNOSUCH\n{SNAP error}n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("error");
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_EQ(Row(s, 15), std::string(9, ' ') + kPathMessage);
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  // Row 14 held the first question before the failure. Finding it blank shows that this screen is
  // cleared before the message is drawn, unlike the ERROR TYPE screens, which leave the earlier
  // text standing.
  for (int row : {1, 14, 16, 17}) EXPECT_EQ(Row(s, row), Padded("")) << "row " << row;
  // The failed change has to leave the current directory alone, or the original notice would not
  // be found here.
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

TEST(MakeOrChangeDirectory, ChangesAndMakesADirectory) {
  TextWorkspace ws;
  ws.Mkdir("SUB");
  // The next pass reads its notices from the current directory, so SUB needs its own set. Their
  // text differs from the original so that the last check can tell which directory they came from.
  for (const char* name : {"ASPMSG.HLP", "WTY.HLP", "SWR.HLP"}) {
    ws.Write(std::string("SUB/") + name, "SUB NOTICE\r\n");
  }
  auto run = RunScript(ws, kNotices + "1\nn\nY\nSUB\nY\n{SNAP name}NEWDIR\n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen name = run.Snap("name");
  EXPECT_EQ(Row(name, 12),
            Padded("           What is the name for the new directory?(up to 8 alphas):"));
  // The path proves the order of the two steps: the change to SUB came first, and the bare name
  // NEWDIR was then taken relative to it.
  EXPECT_TRUE(ws.Exists("SUB/NEWDIR"));
  // The notices now come from the new current directory.
  EXPECT_TRUE(HasAt(Row(run.Snap("next"), 1), 1, "SUB NOTICE"));
}

TEST(MakeOrChangeDirectory, AnExistingNameShowsErrorFiveAndTheMakeStepAddress) {
  TextWorkspace ws;
  // INNER has to exist before the run, since the make step is meant to fail on a name already
  // taken. The program handles that error itself, so the exit status is still 0.
  ws.Mkdir("SUB/INNER");
  auto run = RunScript(ws, kNotices + "1\nn\nY\nSUB\nY\nINNER\n{SNAP error}n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("error");
  SCOPED_TRACE(testsupport::Dump(s));
  // The report goes on row 10 while the prompt and the typed name stay on row 12, so this handler
  // draws over the screen without clearing it.
  EXPECT_TRUE(HasAt(Row(s, 10), 10, "ERROR TYPE 5 AT ADDRESS 620 "));
  EXPECT_TRUE(
      HasAt(Row(s, 12), 12, "What is the name for the new directory?(up to 8 alphas):INNER"));
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  // The change of directory held: SUB has no notice files, so the interpreter says so.
  testsupport::Screen next = run.Snap("next");
  EXPECT_THAT(next, Not(ScreenHas(kNoticeOne)));
  EXPECT_TRUE(HasAt(Row(next, 23), 20, kKeyWaitLine));
}

TEST(MakeOrChangeDirectory, ThePathScreenStaysArmedIntoTheNextPass) {
  // Once the current directory has changed, the interpreter reports a drive that is not
  // ready for the notice command of the next pass.
  TextWorkspace ws;
  ws.Mkdir("SUB");
  const fs::path interpreter = ws.out() / "not-ready-in-sub.sh";
  // In a directory whose path ends in /SUB, the script first writes the letter C and a byte of
  // value 2 to the descriptor named by DIRMGR_CHANNEL. It then replaces itself with the real
  // interpreter, passing on the arguments, so commands run elsewhere behave as usual.
  testsupport::WriteFile(interpreter,
                         "#!/bin/sh\ncase \"$PWD\" in */SUB) printf 'C\\002' "
                         ">&\"$DIRMGR_CHANNEL\";; esac\nexec " DIRCMD_PATH " \"$@\"\n");
  fs::permissions(interpreter, fs::perms::owner_all);
  // The change to SUB succeeds and N declines the new directory, so item 1 is over before the
  // error arrives. The snapshot is taken at the next key wanted, which is the one under the error
  // message.
  auto run = RunScript(ws, kNotices + "1\nn\nY\nSUB\nN\n{SNAP error}",
                       testsupport::ScriptOptions().WithComspec(interpreter.string()));
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("error");
  SCOPED_TRACE(testsupport::Dump(s));
  // The path message appears although the path was good, because the error handling set up by item
  // 1 is still in force. Had it been reset, the ERROR TYPE screen would stand here instead.
  EXPECT_EQ(Row(s, 15), std::string(9, ' ') + kPathMessage);
  EXPECT_THAT(s, Not(ScreenHas("ERROR TYPE")));
}

TEST(ViewOtherDirectories, ListsTheMatchingFilesOfTheDirectory) {
  TextWorkspace ws;
  ws.Mkdir("DOCS");
  ws.Write("DOCS/LETTER.TXT", "x");
  ws.Write("DOCS/IMAGE.DAT", "x");
  auto run = RunScript(ws, kNotices + "2\nDOCS\n*.TXT\n{SNAP list}n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("list");
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_EQ(Row(s, 1), Padded("ENTER DIRECTORY NAME TO VIEW (SHOW FULL PATH):DOCS"));
  EXPECT_EQ(Row(s, 2), Padded("ENTER FILE MASK (*.DTA, etc.) :*.TXT"));
  EXPECT_THAT(s, ScreenHas("LETTER.TXT"));
  EXPECT_THAT(s, Not(ScreenHas("IMAGE")));
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

// The program joins the answers unquoted: "DIR My Files\*.TXT/W".
TEST(ViewOtherDirectories, ListsADirectoryWithABlankInItsName) {
  TextWorkspace ws;
  ws.Mkdir("My Files");
  ws.Write("My Files/LETTER.TXT", "x");
  ws.Write("My Files/IMAGE.DAT", "x");
  auto run = RunScript(ws, kNotices + "2\nMy Files\n*.TXT\n{SNAP list}n");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("list");
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_THAT(s, ScreenHas("LETTER.TXT"));
  EXPECT_THAT(s, Not(ScreenHas("IMAGE")));
  // This is the complaint to expect if the interpreter split the command at the blank and took
  // "My" and "Files\*.TXT" as two parameters.
  EXPECT_THAT(s, Not(ScreenHas("Too many parameters")));
}

TEST(ViewDefaultDirectory, ListsTheCurrentDirectoryWide) {
  TextWorkspace ws;
  ws.Write("ALPHA.TXT", "x");
  ws.Mkdir("BRAVO");
  auto run = RunScript(ws, kNotices + "3\n{SNAP list}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("list");
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_THAT(s, ScreenHas("ALPHA.TXT"));
  // A wide listing has no <DIR> column, so the brackets are what mark BRAVO as a directory.
  EXPECT_THAT(s, ScreenHas("[BRAVO]"));
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
}

TEST(CopyFiles, CopiesAndGoesStraightOn) {
  TextWorkspace ws;
  ws.Mkdir("SRC");
  ws.Mkdir("DST");
  ws.Write("SRC/A.TXT", "first\r\n");
  ws.Write("SRC/B.TXT", "second\r\n");
  ws.Write("SRC/C.DAT", "third\r\n");
  // The answers are source, destination and mask, in that order. SRC and DST are relative names,
  // taken in the current directory.
  auto run = RunScript(ws, kNotices + "4\nSRC\nDST\n*.TXT\n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ws.Read("DST/A.TXT"), "first\r\n");
  EXPECT_EQ(ws.Read("DST/B.TXT"), "second\r\n");
  EXPECT_FALSE(ws.Exists("DST/C.DAT"));
  EXPECT_TRUE(ws.Exists("SRC/A.TXT"));
  // No pause: the next key wanted is the first notice's.
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

TEST(DisplayFileContents, PagesTheFileWithMore) {
  TextWorkspace ws;
  ws.Mkdir("DOCS");
  std::string text;
  for (int line = 1; line <= 30; ++line) text += "LINE " + std::to_string(100 + line) + "\r\n";
  ws.Write("DOCS/LONG.TXT", text);
  // The n after the first snapshot goes to the paging filter, not to the program. The second
  // snapshot is then taken at the program's own key wait.
  auto run = RunScript(ws, kNotices + "6\nDOCS\nLONG.TXT\n{SNAP page}n{SNAP end}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen page = run.Snap("page");
  SCOPED_TRACE(testsupport::Dump(page));
  // The first screenful, and the paging filter waiting for a key.
  EXPECT_THAT(page, ScreenHas("LINE 110"));
  EXPECT_THAT(page, ScreenHas("LINE 120"));
  EXPECT_THAT(page, Not(ScreenHas("LINE 130")));
  // Without the program's key-wait line, the key wanted at this point must be the filter's.
  EXPECT_THAT(page, Not(ScreenHas(kKeyWaitLine)));

  testsupport::Screen end = run.Snap("end");
  SCOPED_TRACE(testsupport::Dump(end));
  EXPECT_THAT(end, ScreenHas("LINE 130"));
  EXPECT_TRUE(HasAt(Row(end, 23), 20, kKeyWaitLine));
}

TEST(DeleteFiles, DeletesWithoutAsking) {
  TextWorkspace ws;
  ws.Mkdir("OLD");
  ws.Write("OLD/X.TXT", "x");
  ws.Write("OLD/Y.TXT", "y");
  ws.Write("OLD/KEEP.DAT", "k");
  // The script holds nothing after the mask but the snapshot. If the program asked for
  // confirmation, the snapshot would show that question and the check for the first notice would
  // fail.
  auto run = RunScript(ws, kNotices + "7\nOLD\n*.TXT\n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(ws.Exists("OLD/X.TXT"));
  EXPECT_FALSE(ws.Exists("OLD/Y.TXT"));
  EXPECT_TRUE(ws.Exists("OLD/KEEP.DAT"));
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

TEST(RemoveDirectories, RemovesAnEmptyDirectory) {
  TextWorkspace ws;
  ws.Mkdir("EMPTY");
  auto run = RunScript(ws, kNotices + "8\nEMPTY\n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(ws.Exists("EMPTY"));
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

TEST(RemoveDirectories, ADirectoryThatHoldsFilesShowsErrorSeventyFiveOverTheListing) {
  TextWorkspace ws;
  ws.Mkdir("FULL");
  ws.Write("FULL/KEEPME.TXT", "x");
  auto run = RunScript(ws, kNotices + "8\nFULL\n{SNAP error}n{SNAP next}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("error");
  SCOPED_TRACE(testsupport::Dump(s));
  EXPECT_EQ(Row(s, 1), Padded("ENTER DIRECTORY NAME TO REMOVE (SHOW FULL PATH):FULL"));
  // The directory is listed before the removal is tried, and the error report is then written over
  // that listing, so both are on the screen together.
  EXPECT_THAT(s, ScreenHas("KEEPME.TXT"));
  EXPECT_TRUE(HasAt(Row(s, 10), 10, "ERROR TYPE 75 AT ADDRESS 490 "));
  EXPECT_THAT(s, Not(ScreenHas("REMOVED.")));
  EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine));
  EXPECT_TRUE(ws.Exists("FULL/KEEPME.TXT"));
  EXPECT_TRUE(ShowsNoticeOne(run.Snap("next")));
}

TEST(ViewTree, ShowsTheTreeAScreenfulAtATime) {
  TextWorkspace ws;
  auto run = RunScript(ws, kNotices + "9\n{SNAP tree}");
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen s = run.Snap("tree");
  SCOPED_TRACE(testsupport::Dump(s));
  // The first screenful of the tree from the root, the paging filter waiting for a key.
  EXPECT_THAT(s, ScreenHas("C:\\"));
  EXPECT_THAT(s, ScreenHas("\u251C\u2500\u2500\u2500"));
  EXPECT_THAT(s, Not(ScreenHas(kKeyWaitLine)));
}

TEST(Notices, MissingNoticeFilesShowTheInterpretersMessageOnEachScreen) {
  Workspace ws(false);
  // The directory starts out empty, so the mode has to be stored first. Without it the monitor
  // question would come up and take the keys meant for the notices.
  ws.SetMode(0);
  auto run = RunScript(ws, "{SNAP one}n{SNAP two}n{SNAP three}n{SNAP menu}");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"one", "two", "three"}) {
    testsupport::Screen s = run.Snap(name);
    EXPECT_THAT(s, ScreenHas("File not found")) << name;
    EXPECT_TRUE(HasAt(Row(s, 23), 20, kKeyWaitLine)) << name;
  }
  // Reaching the menu shows that a missing notice does not count as an error for the program:
  // three keys lead through the three screens as usual.
  EXPECT_TRUE(HasAt(Row(run.Snap("menu"), 23), 30, "   SELECT 1 THROUGH 10 :  "));
}

// A notice written in code page 437 with a box whose corner bytes are also valid UTF-8.
TEST(Notices, ShowTheirBoxAsWritten) {
  TextWorkspace ws;
  // The bytes CD BB and CD BC at the ends of the first and third lines each form a valid two-byte
  // UTF-8 character. A decoder that went pair by pair would draw one wrong character there instead
  // of a line piece and a corner.
  ws.Write("ASPMSG.HLP", "\xc9\xcd\xcd\xbb\r\n\xba\x82\x84\xba\r\n\xc8\xcd\xcd\xbc\r\n");
  auto run = RunScript(ws, "");
  ASSERT_EQ(run.status, 0) << run.err;
  SCOPED_TRACE(testsupport::Dump(run.screen));
  EXPECT_TRUE(HasAt(Row(run.screen, 1), 1, "\u2554\u2550\u2550\u2557 "));
  EXPECT_TRUE(HasAt(Row(run.screen, 2), 1, "\u2551\u00e9\u00e4\u2551 "));
  EXPECT_TRUE(HasAt(Row(run.screen, 3), 1, "\u255a\u2550\u2550\u255d "));
}

// Notices as their writers wrote them, whole screens compared: code page 437 unless the
// whole file is UTF-8, control bytes as the PC drew them, an escape shown and never answered
// (an answer would come back as typed input), nothing after Ctrl+Z.
TEST(Notices, ShowTheirTextAsWritten) {
  // In the control bytes case the zero byte is drawn as a blank in column 5 and the bar lands in
  // column 6. The bell draws nothing, the backspace returns to column 6 and x overwrites the bar.
  // The tab then moves from column 7 to column 9, which leaves two blanks before y.
  struct Case {
    const char* what;
    // A std::string rather than a character pointer, because one case contains a zero byte and
    // passes its length explicitly.
    std::string file;
    std::vector<std::string> rows;  // from row 1; the rest down to row 22 stays blank
  } cases[] = {
      {"code page 437 whose pairs happen to be UTF-8",
       "\xba\xc3\xa2 \xc2\xb0\xba\r\n",
       {"\u2551\u251c\u00f3 \u252c\u2591\u2551"}},
      {"code page 437 with no such pair", "\x82t\x82\r\n", {"\u00e9t\u00e9"}},
      {"UTF-8", "caf\xc3\xa9 \xe2\x95\x94\r\nline two\r\n", {"caf\u00e9 \u2554", "line two"}},
      {"control bytes",
       std::string("\x01\x02\x03\x7f\x00|\x07\x08x\ty\r\n", 12),
       {"\u263a\u263b\u2665\u2302 x  y"}},
      {"an escape sequence", "before\x1b[6nafter\r\n", {"before\u2190[6nafter"}},
      {"Ctrl+Z in the middle", "shown\r\n\x1ahidden\r\n", {"shown"}},
  };
  for (const Case& c : cases) {
    TextWorkspace ws;
    ws.Write("ASPMSG.HLP", c.file);
    auto run = RunScript(ws, "");
    ASSERT_EQ(run.status, 0) << run.err;
    // Row 23 holds the key-wait line, so the comparison stops at 22. Checking the blank rows as
    // well catches text that should not be there, such as what follows Ctrl+Z.
    for (int row = 1; row <= 22; ++row) {
      const std::string want = row <= static_cast<int>(c.rows.size()) ? c.rows[row - 1] : "";
      size_t columns = 0;
      for (char ch : want) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      EXPECT_EQ(Row(run.screen, row), want + std::string(80 - columns, ' '))
          << c.what << ", row " << row << testsupport::Dump(run.screen);
    }
  }
}

TEST(DirmgrScript, WritesTheScreenToStandardOutputAfterItsLastWord) {
  TextWorkspace ws;
  auto run =
      RunScript(ws, "", testsupport::ScriptOptions().WithArgs({"--text", "-"}).WithoutTextFile());
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::Screen lines = testsupport::SplitLines(run.out);
  // One status word and 25 screen rows. With the word at index 0, the index of a line is also its
  // row number. The check has to stop the test, since the lines below index into the list.
  ASSERT_EQ(lines.size(), 26u) << run.out;
  EXPECT_EQ(lines[0], "waiting");
  EXPECT_EQ(lines[1], Padded(kNoticeOne));
  EXPECT_EQ(lines[23], Padded(std::string(19, ' ') + kKeyWaitLine));
}

// A snapshot directory is made when it is missing, but a missing parent is an error: a
// mistyped path grows no tree of directories.
TEST(DirmgrScript, MakesTheSnapshotDirectoryButNotItsParents) {
  TextWorkspace ws;
  const fs::path made = ws.out() / "snaps";
  auto run = RunScript(ws, "{SNAP one}",
                       testsupport::ScriptOptions().WithArgs({"--snap-dir", made.string()}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(made / "one.txt"));
  EXPECT_TRUE(fs::exists(made / "one.png"));

  const fs::path deep = ws.out() / "missing" / "snaps";
  // Two snapshots fail here, yet the message expected below is a single line, so the failure is
  // reported once and not for each snapshot.
  run = RunScript(ws, "{SNAP one}n{SNAP two}",
                  testsupport::ScriptOptions().WithArgs({"--snap-dir", deep.string()}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dirmgr-script: cannot create " + deep.string() + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(ws.out() / "missing"));
  EXPECT_TRUE(run.Waiting()) << run.out;  // the run itself goes on

  // Without a snapshot nothing is made.
  const fs::path unused = ws.out() / "unused";
  run = RunScript(ws, "n", testsupport::ScriptOptions().WithArgs({"--snap-dir", unused.string()}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(unused));
}

// The screen files and snapshots land where the command line meant them, in the directory
// dirmgr-script was started in, even after item 1 has changed to another.
TEST(DirmgrScript, RelativeOutputPathsAreTakenInTheStartDirectory) {
  TextWorkspace ws;
  ws.Mkdir("SUB");
  // The snapshot is taken and the final screen written after the change to SUB. A relative path
  // resolved only at that moment would end up there, which the second check in the loop looks for.
  auto run = RunScript(ws, kNotices + "1\nn\nY\nSUB\nN\n{SNAP next}",
                       testsupport::ScriptOptions().WithoutTextFile().WithArgs(
                           {"--text", "screen.txt", "--png", "screen.png", "--snap-dir", "snaps"}));
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* file : {"screen.txt", "screen.png", "snaps/next.txt", "snaps/next.png"}) {
    EXPECT_TRUE(ws.Exists(file)) << file;
    EXPECT_FALSE(ws.Exists(std::string("SUB/") + file)) << file;
  }
}

TEST(DirmgrScript, CannotWriteTheScreenSaysWhy) {
  TextWorkspace ws;
  struct Target {
    std::string option;
    fs::path path;
    std::string reason;
  };
  // The second target is an existing directory, so its path is found but cannot be opened for
  // writing. The reasons are the system's own error texts.
  const std::vector<Target> targets = {
      {"--text", ws.out() / "missing" / "screen.txt", "No such file or directory"},
      {"--text", ws.out(), "Is a directory"},
      {"--png", ws.out() / "missing" / "screen.png", "No such file or directory"},
  };
  for (const Target& t : targets) {
    auto run =
        RunScript(ws, "", testsupport::ScriptOptions().WithArgs({t.option, t.path.string()}));
    EXPECT_EQ(run.status, 1) << t.path;
    EXPECT_EQ(run.err, "dirmgr-script: cannot write " + t.path.string() + ": " + t.reason + "\n");
  }
}

struct BadRun {
  std::vector<std::string> args;
  std::string keys;
  // False for the cases that give their own --keys, so that the harness does not supply a key
  // script as well.
  bool keysFile;
};

class DirmgrScriptRefuses : public ::testing::TestWithParam<BadRun> {};

TEST_P(DirmgrScriptRefuses, WithAMessageAndANonZeroStatus) {
  TextWorkspace ws;
  testsupport::ScriptOptions options;
  options.WithArgs(GetParam().args);
  if (!GetParam().keysFile) options.WithoutKeysFile();
  auto run = RunScript(ws, GetParam().keys, options);
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(run.err.empty());
  // Neither outcome may be reported: a bad option, an unreadable key file and an unknown name in
  // the script all have to be refused before the program gets as far as ending or waiting for a
  // key.
  EXPECT_FALSE(run.Ended() || run.Waiting()) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DirmgrScriptRefuses,
                         ::testing::Values(BadRun{{"--colour"}, "", true},
                                           BadRun{{"--adapter", "hercules"}, "", true},
                                           BadRun{{"--adapter"}, "", true},
                                           BadRun{{"--keys", "/nonexistent/keys"}, "", false},
                                           // Opens like a file but cannot be read as one.
                                           BadRun{{"--keys", "/"}, "", false},
                                           BadRun{{}, "{NOPE}", true}));

}  // namespace
