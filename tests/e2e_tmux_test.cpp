// dirmgr itself in a real terminal: tmux runs a shell in a detached 80x25 session, the test
// types with send-keys and reads the screen with capture-pane.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dirmgr_version.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Eventually;
using testsupport::kPatience;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::Tmux;
using testsupport::WriteFile;

const char* const kMenu[] = {"  1. MAKE/CHANGE DIRECTORY  ", "  2. VIEW OTHER DIRECTORIES ",
                             "  3. VIEW DEFAULT DIRECTORY ", "  4. COPY FILES             ",
                             "  5. MOVE FILES             ", "  6. DISPLAY FILE CONTENTS  ",
                             "  7. DELETE FILES           ", "  8. REMOVE DIRECTORIES     ",
                             "  9. VIEW TREE              ", " 10. QUIT                   "};
constexpr const char* kPrompt = "   SELECT 1 THROUGH 10 :";
constexpr const char* kKeyWait = "=---> Press any key when ready <---=";

class DirmgrInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "ASPMSG.HLP", "FIRST NOTICE: SHAREWARE\r\n");
    WriteFile(dir_ / "WTY.HLP", "SECOND NOTICE: NO WARRANTY\r\n");
    WriteFile(dir_ / "SWR.HLP", "THIRD NOTICE: REGISTER\r\n");
    WriteFile(dir_ / "ALPHA.TXT", "alpha\r\n");
    WriteFile(dir_ / "JUNK.TXT", "junk\r\n");
    ASSERT_TRUE(fs::exists(DIRMGR_PATH)) << DIRMGR_PATH;
    tmux_ = std::make_unique<Tmux>(dir_);
    // The terminal's modes as the shell has them, to compare with after dirmgr.
    tmux_->line("stty -g > stty.before");
  }
  void TearDown() override { tmux_.reset(); }

  // Starts dirmgr from the shell; its pid goes to dirmgr.pid, its exit status is echoed.
  void start(bool withComspec = true, const std::string& environment = "") {
    std::string command = "sh -c 'echo $$ > dirmgr.pid; exec \"$0\"' " + Quote(DIRMGR_PATH);
    if (withComspec) command = "COMSPEC=" + Quote(DIRCMD_PATH) + " " + command;
    if (!environment.empty()) command = environment + " " + command;
    tmux_->line(command + "; echo EXIT=$?");
  }

  void passNotices() {
    for (const char* notice : {"FIRST NOTICE", "SECOND NOTICE", "THIRD NOTICE"}) {
      ASSERT_TRUE(tmux_->waitForText(notice)) << tmux_->dump();
      ASSERT_TRUE(tmux_->waitAt(23, 20, kKeyWait)) << tmux_->dump();
      tmux_->type("x");
    }
  }

  void expectMenu() {
    ASSERT_TRUE(tmux_->waitAt(23, 30, kPrompt)) << tmux_->dump();
    const std::vector<std::string> s = tmux_->screen();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s[12 + i].substr(29, 28), kMenu[i]) << tmux_->dump();
  }

  // dirmgr in text mode at its menu, with `answer` typed at the prompt and shown there.
  void answerAtTheMenu(const std::string& environment, const std::string& answer) {
    WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
    start(true, environment);
    ASSERT_NO_FATAL_FAILURE(passNotices());
    ASSERT_NO_FATAL_FAILURE(expectMenu());
    tmux_->type(answer);
    ASSERT_TRUE(tmux_->waitAt(23, 1, std::string(29, ' ') + kPrompt + "  " + answer + " "))
        << tmux_->dump();
  }

  // Through the notices to the menu, then item 10: the program ends as it should.
  void quitAtTheNextMenu() {
    passNotices();
    expectMenu();
    tmux_->line("10");
    expectTerminalRestored("EXIT=0");
  }

  // `text` pasted as the terminal pastes it for a program that asked for bracketed paste.
  void pasteBracketed(const std::string& text) {
    tmux_->tmux("set-buffer " + Quote(text));
    tmux_->tmux("paste-buffer -p");  // a line end goes as CR, as the terminal sends Enter
  }

  // The row of menu item 1 when all ten items stand below it at column 30; -1 if none.
  static int menuRow(const std::vector<std::string>& s) {
    for (std::size_t row = 0; row + 10 <= s.size(); ++row) {
      bool all = true;
      for (std::size_t i = 0; i < 10 && all; ++i) all = s[row + i].substr(29, 28) == kMenu[i];
      if (all) return static_cast<int>(row);
    }
    return -1;
  }

  // After dirmgr: the shell's modes exactly as before, the cursor shown, autowrap on.
  void expectTerminalRestored(const std::string& exitLine) {
    ASSERT_TRUE(tmux_->waitForText(exitLine)) << tmux_->dump();
    tmux_->line("stty -g > stty.after; echo SA''VED");
    ASSERT_TRUE(tmux_->waitForText("SAVED")) << tmux_->dump();
    EXPECT_EQ(ReadFile(dir_ / "stty.after"), ReadFile(dir_ / "stty.before"));
    EXPECT_EQ(tmux_->format("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux_->format("#{wrap_flag}"), "1");
    // The shell's own text is in the default colours again.
    const std::string styled = tmux_->tmux("capture-pane -p -e");
    const std::size_t at = styled.find("SAVED");
    ASSERT_NE(at, std::string::npos);
    const std::size_t lineStart = styled.rfind('\n', at) + 1;
    const std::string before = styled.substr(lineStart, at - lineStart);
    EXPECT_THAT(before, Not(HasSubstr("\x1b[4"))) << "background colour left on";
    EXPECT_THAT(before, Not(HasSubstr("\x1b[3"))) << "foreground colour left on";
  }

  testsupport::TempDir tmp_{"dirmgr-e2e"};
  const fs::path dir_ = tmp_.path();
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(DirmgrInTmux, FirstRunQuestionNoticesMenuAndQuit) {
  start(false);  // no COMSPEC: dirmgr names the interpreter beside it
  ASSERT_TRUE(tmux_->waitAt(10, 10, "DO YOU HAVE 1. CGA, 2. EGA OR 3 VGA?")) << tmux_->dump();
  ASSERT_TRUE(tmux_->waitAt(11, 10, "SELECT 1, 2 OR 3:")) << tmux_->dump();
  EXPECT_EQ(tmux_->format("#{cursor_flag}"), "1") << "the cursor shows while a line is read";
  EXPECT_EQ(tmux_->format("#{cursor_y},#{cursor_x}"), "10,27");
  tmux_->line("3");
  passNotices();
  EXPECT_EQ(ReadFile(dir_ / "CONFIG.DTA"), "0\r\n");
  expectMenu();
  const std::vector<std::string> menu = tmux_->screen();
  EXPECT_EQ(tmux_->format("#{cursor_y},#{cursor_x}"), "22,55");

  tmux_->line("10");
  // The menu stays, moved up to make room for the shell below all 25 rows.
  ASSERT_TRUE(tmux_->waitForText("EXIT=0")) << tmux_->dump();
  const std::vector<std::string> after = tmux_->screen();
  const int first = menuRow(after);
  ASSERT_GE(first, 0) << tmux_->dump();
  EXPECT_EQ(after[first + 10].substr(29, 28), std::string(kPrompt) + "  10") << tmux_->dump();
  EXPECT_TRUE(after[first + 13].starts_with("EXIT=0")) << tmux_->dump();
  expectTerminalRestored("EXIT=0");
}

// On a terminal too, the flags answer and a wrong argument is refused before anything is
// drawn or created.
TEST_F(DirmgrInTmux, FlagsAnswerAndOtherArgumentsAreRefusedWithNothingDrawn) {
  struct Run {
    std::string arg;
    std::string firstLine;  // of the screen, cleared before
    std::string status;
  };
  const std::string version = "dirmgr " DIRMGR_VERSION;
  for (const Run& r :
       {Run{"--bogus", "dirmgr: unrecognized option '--bogus'", "BOGUS=2"},
        Run{"--help", "usage: dirmgr [--home]", "HELP=0"},
        Run{"--version", version + std::string(80 - version.size(), ' '), "VERSION=0"}}) {
    const std::string marker = r.status.substr(0, r.status.find('=') + 1);
    tmux_->line("clear; " + Quote(DIRMGR_PATH) + " " + r.arg + "; echo " + marker + "$?");
    // The whole status, as the typed line holds the marker before the screen is cleared.
    ASSERT_TRUE(tmux_->waitForText(r.status)) << tmux_->dump();
    const std::vector<std::string> s = tmux_->screen();
    EXPECT_TRUE(s[0].starts_with(r.firstLine)) << tmux_->dump();
    EXPECT_EQ(tmux_->format("#{cursor_flag}"), "1");
  }
  EXPECT_FALSE(fs::exists(dir_ / "CONFIG.DTA"));
  expectTerminalRestored("VERSION=0");
}

TEST_F(DirmgrInTmux, ListingAndDeletion) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  start();
  passNotices();
  expectMenu();
  tmux_->line("3");
  ASSERT_TRUE(tmux_->waitAt(23, 20, kKeyWait)) << tmux_->dump();
  const std::vector<std::string> listing = tmux_->screen();
  std::string all;
  for (const std::string& row : listing) all += row + "\n";
  for (const char* name : {"ALPHA", "JUNK", "ASPMSG", "CONFIG"}) {
    EXPECT_THAT(all, HasSubstr(name)) << name << "\n" << tmux_->dump();
  }
  tmux_->type("x");
  passNotices();
  expectMenu();

  tmux_->line("7");
  ASSERT_TRUE(tmux_->waitForText("ENTER DIRECTORY TO DELETE FILES FROM (SHOW FULL PATH):"))
      << tmux_->dump();
  tmux_->line(".");
  ASSERT_TRUE(tmux_->waitForText("ENTER FILE(s) TO DELETE (WILD CARDS OK):")) << tmux_->dump();
  tmux_->line("JUNK.TXT");
  ASSERT_TRUE(tmux_->waitForText("DELETION COMPLETE.")) << tmux_->dump();
  EXPECT_FALSE(fs::exists(dir_ / "JUNK.TXT"));
  EXPECT_TRUE(fs::exists(dir_ / "ALPHA.TXT"));
  quitAtTheNextMenu();
}

TEST_F(DirmgrInTmux, CtrlCEndsTheProgramAndRestoresTheTerminal) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  start();
  passNotices();
  expectMenu();
  tmux_->type("12");
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->waitForText("EXIT=0")) << tmux_->dump();
  // Text mode to text mode: the screen stays, as at item 10.
  EXPECT_GE(menuRow(tmux_->screen()), 0) << tmux_->dump();
  expectTerminalRestored("EXIT=0");
}

// A signal that ends dirmgr gives the terminal back and ends it as the signal would have.
TEST_F(DirmgrInTmux, SignalsRestoreTheTerminal) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  for (auto [sig, status] : {std::pair{SIGTERM, "EXIT=143"}, std::pair{SIGHUP, "EXIT=129"},
                             std::pair{SIGABRT, "EXIT=134"}}) {
    SCOPED_TRACE(status);
    fs::remove(dir_ / "dirmgr.pid");
    start();
    passNotices();
    expectMenu();
    const pid_t pid = std::stoi(ReadFile(dir_ / "dirmgr.pid"));
    ASSERT_EQ(kill(pid, sig), 0);
    expectTerminalRestored(status);
    tmux_->line("clear");
  }
}

// The report line of an error that ends the program stays in view above the prompt, with its
// meaning in words below it, and the exit status says the run failed.
TEST_F(DirmgrInTmux, AnErrorReportStaysVisibleAndEndsWithStatusOne) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  // The first notice cannot be run: into the question; after it, the same failure comes
  // while the first is still handled.
  tmux_->line("COMSPEC=/nonexistent/dircmd " + Quote(DIRMGR_PATH) + "; echo EXIT=$?");
  ASSERT_TRUE(tmux_->waitAt(11, 10, "SELECT 1, 2 OR 3:")) << tmux_->dump();
  tmux_->line("3");
  ASSERT_EQ(tmux_->waitForExitStatus(), 1) << tmux_->dump();
  const std::vector<std::string> s = tmux_->screen();
  int exitRow = -1;
  for (int row = 0; row < static_cast<int>(s.size()); ++row) {
    if (s[row].starts_with("EXIT=")) exitRow = row;
  }
  ASSERT_GE(exitRow, 2) << tmux_->dump();
  EXPECT_TRUE(s[exitRow].starts_with("EXIT=1 ")) << tmux_->dump();
  // The report, then what it means.
  EXPECT_TRUE(s[exitRow - 2].starts_with("Error 76  at pgm-ctr: 210")) << tmux_->dump();
  EXPECT_TRUE(s[exitRow - 1].starts_with(
      "dirmgr: cannot run the command interpreter /nonexistent/dircmd: path not found"))
      << tmux_->dump();
  expectTerminalRestored("EXIT=1");
}

// A command that ignores the interrupt and reads no key still ends: the second Ctrl+C,
// half a second after the first, kills it, and the item shows that it did not complete.
TEST_F(DirmgrInTmux, CtrlCEndsACommandThatIgnoresTheInterrupt) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  const fs::path interpreter = dir_ / "blocking.sh";
  WriteFile(interpreter,
            "#!/bin/sh\ncase \"$2\" in DEL*) trap '' INT; : > blocked; exec sleep 20;; "
            "esac\nexec " +
                Quote(DIRCMD_PATH) + " \"$@\"\n");
  fs::permissions(interpreter, fs::perms::owner_all);
  tmux_->line("COMSPEC=" + Quote(interpreter.string()) + " " + Quote(DIRMGR_PATH) +
              "; echo EXIT=$?");
  passNotices();
  expectMenu();
  tmux_->line("7");
  ASSERT_TRUE(tmux_->waitForText("ENTER DIRECTORY TO DELETE FILES FROM")) << tmux_->dump();
  tmux_->line(".");
  ASSERT_TRUE(tmux_->waitForText("ENTER FILE(s) TO DELETE")) << tmux_->dump();
  tmux_->line("ALPHA.TXT");
  ASSERT_TRUE(Eventually([&] { return fs::exists(dir_ / "blocked"); }, kPatience));
  tmux_->key("C-c");
  std::this_thread::sleep_for(100ms);
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->waitAt(22, 1, "DELETION NOT COMPLETE.")) << tmux_->dump();
  ASSERT_TRUE(tmux_->waitAt(23, 20, kKeyWait)) << tmux_->dump();
  EXPECT_TRUE(fs::exists(dir_ / "ALPHA.TXT"));
  tmux_->type("x");
  passNotices();
  expectMenu();
  tmux_->line("10");
  expectTerminalRestored("EXIT=0");
}

TEST_F(DirmgrInTmux, CtrlZSuspendsAndResumingRedraws) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  start();
  passNotices();
  expectMenu();
  tmux_->key("C-z");
  ASSERT_TRUE(tmux_->waitForText("Stopped")) << tmux_->dump();
  // While it is stopped the shell has the terminal as it was.
  tmux_->line("stty -g > stty.after; echo SA''VED");
  ASSERT_TRUE(tmux_->waitForText("SAVED")) << tmux_->dump();
  EXPECT_EQ(ReadFile(dir_ / "stty.after"), ReadFile(dir_ / "stty.before"));
  EXPECT_EQ(tmux_->format("#{cursor_flag}"), "1");
  tmux_->line("fg");
  // Everything is drawn again, and the program goes on where it was.
  ASSERT_TRUE(tmux_->waitAt(23, 30, kPrompt)) << tmux_->dump();
  expectMenu();
  tmux_->line("10");
  // The shell dropped the rest of the command line when the job stopped: ask it.
  ASSERT_TRUE(tmux_->waitFor([&](const std::vector<std::string>&) {
    return tmux_->format("#{pane_current_command}") == "sh";
  }));
  tmux_->line("echo EXIT=$?");
  expectTerminalRestored("EXIT=0");
}

// Alt+letter comes as Escape and the letter: the line editor ignores it, while Escape alone
// still erases the answer.
TEST_F(DirmgrInTmux, AltKeysKeepTheAnswerAndEscapeAloneErasesIt) {
  const std::string prompt = std::string(29, ' ') + kPrompt + "  ";
  ASSERT_NO_FATAL_FAILURE(answerAtTheMenu("", "5"));
  tmux_->key("Escape");
  ASSERT_TRUE(tmux_->waitAt(23, 1, prompt + "  ")) << tmux_->dump();
  EXPECT_EQ(tmux_->format("#{cursor_y},#{cursor_x}"), "22,55");

  tmux_->type("1");
  tmux_->key("M-a");
  tmux_->key("M-X");
  tmux_->type("0");
  ASSERT_TRUE(tmux_->waitAt(23, 1, prompt + "10 ")) << tmux_->dump();
  // 10 ends the program; an erased answer would have been read as another item.
  tmux_->key("Enter");
  expectTerminalRestored("EXIT=0");
}

// Over a slow link the bytes of a key's sequence may come apart by more than the usual wait
// for them: ESCDELAY, in milliseconds as for curses programs, makes that wait longer.
TEST_F(DirmgrInTmux, EscdelayHoldsAnEscapeForTheRestOfItsSequence) {
  const std::string prompt = std::string(29, ' ') + kPrompt + "  ";
  ASSERT_NO_FATAL_FAILURE(answerAtTheMenu("ESCDELAY=2000", "5"));
  // Escape and, a while later, the rest of the cursor up key: not an erased answer and
  // "[A" typed.
  tmux_->key("Escape");
  std::this_thread::sleep_for(300ms);
  tmux_->type("[A");
  tmux_->type("0");
  ASSERT_TRUE(tmux_->waitAt(23, 1, prompt + "50")) << tmux_->dump();
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->waitForText("EXIT=0")) << tmux_->dump();

  // The same at dircmd's prompt, where the cursor left key puts X between a and b.
  tmux_->line("clear; ESCDELAY=2000 " + Quote(DIRCMD_PATH));
  tmux_->type("ECHO ab");
  ASSERT_TRUE(tmux_->waitForText("ECHO ab")) << tmux_->dump();
  tmux_->key("Escape");
  std::this_thread::sleep_for(300ms);
  tmux_->type("[D");
  tmux_->type("X");
  tmux_->key("Enter");
  ASSERT_TRUE(tmux_->waitFor([](const std::vector<std::string>& s) {
    return std::find(s.begin(), s.end(), "aXb" + std::string(77, ' ')) != s.end();
  })) << tmux_->dump();
  tmux_->line("EXIT");
}

// A paste never presses Enter: text copied from a list of steps must not run them. The
// pasted text stops at its first line end; the user presses Enter.
TEST_F(DirmgrInTmux, ABracketedPasteStopsAtItsFirstLineEnd) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  start();
  passNotices();
  expectMenu();
  const std::string prompt = std::string(29, ' ') + kPrompt + "  ";
  pasteBracketed("7\n.\n*.TXT\n");
  ASSERT_TRUE(tmux_->waitAt(23, 1, prompt + "7 ")) << tmux_->dump();
  // Typing goes on after the paste: the answer is the user's to finish.
  tmux_->type("2");
  ASSERT_TRUE(tmux_->waitAt(23, 1, prompt + "72 ")) << tmux_->dump();
  tmux_->key("BSpace");
  tmux_->key("Enter");
  ASSERT_TRUE(tmux_->waitForText("ENTER DIRECTORY TO DELETE FILES FROM (SHOW FULL PATH):"))
      << tmux_->dump();
  EXPECT_TRUE(fs::exists(dir_ / "ALPHA.TXT"));
  EXPECT_TRUE(fs::exists(dir_ / "JUNK.TXT"));
  tmux_->line(".");
  ASSERT_TRUE(tmux_->waitForText("ENTER FILE(s) TO DELETE (WILD CARDS OK):")) << tmux_->dump();
  pasteBracketed("JUNK.TXT\nALPHA.TXT\n");
  ASSERT_TRUE(tmux_->waitForText("ENTER FILE(s) TO DELETE (WILD CARDS OK): JUNK.TXT"))
      << tmux_->dump();
  tmux_->key("Enter");
  ASSERT_TRUE(tmux_->waitForText("DELETION COMPLETE.")) << tmux_->dump();
  EXPECT_FALSE(fs::exists(dir_ / "JUNK.TXT"));
  EXPECT_TRUE(fs::exists(dir_ / "ALPHA.TXT"));
  quitAtTheNextMenu();
}

// A letter above 127 is typed into the answer; a character no PC key types is refused with a
// beep and leaves the answer as it was.
TEST_F(DirmgrInTmux, LettersOfTheCodePageAreTypedAndOthersBeep) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  fs::create_directory(dir_ / "docs");
  WriteFile(dir_ / "docs" /
                "\xC3\xBC"
                "ber-alt.txt",
            "old\r\n");
  WriteFile(dir_ / "docs" / "alt.txt", "alt\r\n");
  start();
  passNotices();
  expectMenu();
  const fs::path output = dir_ / "pane.out";
  tmux_->tmux("pipe-pane -o " + Quote("cat > " + Quote(output.string())));
  tmux_->line("7");
  ASSERT_TRUE(tmux_->waitForText("ENTER DIRECTORY TO DELETE FILES FROM (SHOW FULL PATH):"))
      << tmux_->dump();
  tmux_->line("docs");
  ASSERT_TRUE(tmux_->waitForText("ENTER FILE(s) TO DELETE (WILD CARDS OK):")) << tmux_->dump();
  tmux_->type("\xE2\x82\xAC");  // the euro sign: no PC key types it
  tmux_->type("\xC3\xBC*.txt");
  ASSERT_TRUE(tmux_->waitForText("ENTER FILE(s) TO DELETE (WILD CARDS OK): #*.txt"))
      << tmux_->dump();
  tmux_->key("Enter");
  ASSERT_TRUE(tmux_->waitForText("DELETION COMPLETE.")) << tmux_->dump();
  EXPECT_FALSE(fs::exists(dir_ / "docs" /
                          "\xC3\xBC"
                          "ber-alt.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "docs" / "alt.txt"));
  // The pane's output reaches the file through a pipe: wait for it rather than race it.
  Eventually([&] { return ReadFile(output).find('\a') != std::string::npos; }, kPatience);
  tmux_->tmux("pipe-pane");
  EXPECT_THAT(ReadFile(output), HasSubstr("\a"));
  quitAtTheNextMenu();
}

TEST_F(DirmgrInTmux, ResizeTo24RowsSmallerAndBack) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  start();
  passNotices();
  expectMenu();
  const std::vector<std::string> full = tmux_->screen();

  tmux_->tmux("resize-window -x 80 -y 24");
  // Rows 1 to 24 shown: the menu stays at its rows.
  ASSERT_TRUE(tmux_->waitFor([&](const std::vector<std::string>& s) {
    return s.size() == 24 && std::equal(s.begin(), s.end(), full.begin());
  })) << tmux_->dump();

  tmux_->tmux("resize-window -x 70 -y 20");
  ASSERT_TRUE(tmux_->waitForText("Please enlarge the window.")) << tmux_->dump();

  tmux_->tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux_->waitFor([&](const std::vector<std::string>& s) { return s == full; }))
      << tmux_->dump();
  // Still working after all that.
  tmux_->line("10");
  expectTerminalRestored("EXIT=0");
}

// While the window is too small nothing of the program can be seen: keys typed then wait
// until it shows again, and then act in the order they were typed.
TEST_F(DirmgrInTmux, KeysTypedWhileTheWindowIsTooSmallWaitUntilItShows) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  start();
  passNotices();
  expectMenu();
  tmux_->tmux("resize-window -x 70 -y 20");
  ASSERT_TRUE(tmux_->waitForText("Please enlarge the window.")) << tmux_->dump();
  tmux_->line("10");
  // Had they reached the program, it would have ended and the shell said so.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(tmux_->waitFor(
      [](const std::vector<std::string>& s) {
        for (const std::string& row : s) {
          if (row.find("EXIT=") != std::string::npos) return true;
        }
        return false;
      },
      0s))
      << tmux_->dump();
  EXPECT_TRUE(tmux_->waitForText("Please enlarge the window.")) << tmux_->dump();

  tmux_->tmux("resize-window -x 80 -y 25");
  expectTerminalRestored("EXIT=0");
  const int first = menuRow(tmux_->screen());
  ASSERT_GE(first, 0) << tmux_->dump();
  EXPECT_EQ(tmux_->screen()[first + 10].substr(29, 28), std::string(kPrompt) + "  10")
      << tmux_->dump();
}

// Without colours the graphics modes still show where typing goes.
TEST_F(DirmgrInTmux, NoColourShowsTheTypingCursorInMode9) {
  WriteFile(dir_ / "CONFIG.DTA", "9\r\n");
  start(true, "NO_COLOR=1");
  passNotices();
  expectMenu();
  ASSERT_TRUE(tmux_->waitAt(23, 56, "#")) << tmux_->dump();
  const std::string row = tmux_->screen()[22];
  // Inside the panel, the cursor is the only block.
  EXPECT_EQ(std::count(row.begin() + 20, row.begin() + 74, '#'), 1) << tmux_->dump();
  tmux_->type("1");
  ASSERT_TRUE(tmux_->waitAt(23, 56, "1#")) << tmux_->dump();
  tmux_->key("BSpace");
  ASSERT_TRUE(tmux_->waitAt(23, 56, "# ")) << tmux_->dump();
  tmux_->key("C-c");
  expectTerminalRestored("EXIT=0");
}

TEST_F(DirmgrInTmux, Mode9ShowsItsTextsAtTheirPlaces) {
  WriteFile(dir_ / "CONFIG.DTA", "9\r\n");
  start();
  passNotices();
  ASSERT_TRUE(tmux_->waitAt(4, 32, "A DIRECTORY MANAGER BY")) << tmux_->dump();
  ASSERT_TRUE(tmux_->waitAt(9, 56, "VEXO Software")) << tmux_->dump();
  ASSERT_TRUE(tmux_->waitAt(10, 51, "Vast Exact Orderly Filings")) << tmux_->dump();
  expectMenu();
  const std::vector<std::string> s = tmux_->screen();
  EXPECT_THAT(s[1], Not(HasSubstr("(C)"))) << "no (C) text in mode 9";
  // The logo is drawn: the rows between the title and the menu hold block characters.
  std::istringstream raw(tmux_->tmux("capture-pane -p"));
  std::string drawn;
  int row = 0;
  for (std::string line; std::getline(raw, line); ++row) {
    if (row >= 4 && row < 12) drawn += line;
  }
  EXPECT_THAT(drawn, HasSubstr("\xe2\x96")) << tmux_->dump();
  // Ctrl+C from mode 9: the return to text mode clears the screen.
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->waitForText("EXIT=0")) << tmux_->dump();
  const std::vector<std::string> after = tmux_->screen();
  EXPECT_TRUE(after[0].starts_with("EXIT=0")) << tmux_->dump();
  for (int r = 1; r < 25; ++r) {
    if (after[r].starts_with("$")) continue;
    EXPECT_EQ(after[r], std::string(80, ' ')) << tmux_->dump();
  }
  expectTerminalRestored("EXIT=0");
}

TEST_F(DirmgrInTmux, Mode9InATerminalNamedKittyThatDoesNotAnswerTheQueryIsDrawnInBlocks) {
  // tmux drops kitty's graphics: were the protocol chosen by the name, nothing would show.
  WriteFile(dir_ / "CONFIG.DTA", "9\r\n");
  start(true, "TERM=xterm-kitty");
  passNotices();
  ASSERT_TRUE(tmux_->waitAt(4, 32, "A DIRECTORY MANAGER BY")) << tmux_->dump();
  expectMenu();
  // The logo between the title and the menu is drawn in block or sextant characters.
  std::istringstream raw(tmux_->tmux("capture-pane -p"));
  std::string drawn;
  int row = 0;
  for (std::string line; std::getline(raw, line); ++row) {
    if (row >= 4 && row < 12) drawn += line;
  }
  EXPECT_TRUE(drawn.find("\xe2\x96") != std::string::npos ||
              drawn.find("\xf0\x9f\xac") != std::string::npos)
      << tmux_->dump();
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->waitForText("EXIT=0")) << tmux_->dump();
}

// tmux takes the kitty graphics query for a title; asked inside tmux, it goes through the
// passthrough, which tmux drops unless allowed, and the pane keeps its title.
TEST_F(DirmgrInTmux, TheGraphicsQueryNeverBecomesThePaneTitle) {
  WriteFile(dir_ / "CONFIG.DTA", "0\r\n");
  const std::string title = tmux_->format("#{pane_title}");
  start(true, "TERM=xterm-256color TMUX=" + Quote(tmux_->format("#{socket_path},#{pid},0")));
  ASSERT_TRUE(tmux_->waitForText("FIRST NOTICE")) << tmux_->dump();
  EXPECT_EQ(tmux_->format("#{pane_title}"), title);
  passNotices();
  expectMenu();
  EXPECT_EQ(tmux_->format("#{pane_title}"), title);
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->waitForText("EXIT=0")) << tmux_->dump();
}

// The Linux console's fonts have the full block, the shades and box drawing, but neither
// half nor quarter blocks: the logo of mode 9 is drawn with the former only.
TEST_F(DirmgrInTmux, Mode9OnTheLinuxConsoleKeepsToTheCharactersItsFontsHave) {
  WriteFile(dir_ / "CONFIG.DTA", "9\r\n");
  start(true, "TERM=linux");
  passNotices();
  ASSERT_TRUE(tmux_->waitAt(4, 32, "A DIRECTORY MANAGER BY")) << tmux_->dump();
  expectMenu();
  std::istringstream raw(tmux_->tmux("capture-pane -p"));
  std::u32string drawn;
  for (std::string line; std::getline(raw, line);) {
    for (std::size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t code = len == 1 ? b : b & (0x7F >> len);
      for (int k = 1; k < len && i + k < line.size(); ++k)
        code = (code << 6) | (line[i + k] & 0x3F);
      drawn += code;
      i += len;
    }
  }
  bool blocks = false;
  std::ostringstream outside;
  for (char32_t c : drawn) {
    const bool shade = c == 0x2588 || (c >= 0x2591 && c <= 0x2593);
    blocks = blocks || shade;
    if (c >= 0x80 && !shade && !(c >= 0x2500 && c <= 0x257F)) {
      outside << " U+" << std::hex << static_cast<int>(c);
    }
  }
  EXPECT_TRUE(blocks) << tmux_->dump();
  EXPECT_EQ(outside.str(), "") << tmux_->dump();
  tmux_->key("C-c");
  ASSERT_TRUE(tmux_->waitForText("EXIT=0")) << tmux_->dump();
}

// Started where it may not write, dirmgr cannot make its CONFIG.DTA: the report that ends it
// is followed by what it means, for the user back at the shell. Root may write anywhere, so
// the right to override the directory's mode is given up for the run.
TEST_F(DirmgrInTmux, AReportInADirectoryItCannotWriteIsFollowedByItsMeaning) {
  if (!testsupport::OnPath("setpriv")) GTEST_SKIP() << "needs setpriv (util-linux)";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const std::string noOverride =
      "setpriv --inh-caps=-dac_override,-dac_read_search "
      "--bounding-set=-dac_override,-dac_read_search ";
  tmux_->line("COMSPEC=" + Quote(DIRCMD_PATH) + " " + noOverride + Quote(DIRMGR_PATH) +
              "; echo EXIT=$?");
  const std::optional<int> status = tmux_->waitForExitStatus();
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(status, 1) << tmux_->dump();
  EXPECT_FALSE(fs::exists(dir_ / "CONFIG.DTA"));
  // On standard error: the report, then its meaning (cut into rows by the terminal).
  const std::vector<std::string> s = tmux_->screen();
  const std::string words =
      "dirmgr: cannot write CONFIG.DTA in " + fs::canonical(dir_).string() + ": access denied";
  int report = -1;
  for (int row = 0; row < static_cast<int>(s.size()); ++row) {
    if (s[row].starts_with("Error 75  at pgm-ctr: 110 ")) report = row;
  }
  ASSERT_GE(report, 0) << tmux_->dump();
  std::string after;
  for (std::size_t row = report + 1; row < s.size(); ++row) after += s[row];
  EXPECT_TRUE(after.starts_with(words)) << tmux_->dump();
}

}  // namespace
