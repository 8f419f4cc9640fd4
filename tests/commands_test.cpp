#include "runtime/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "host/launch.h"
#include "runtime/command_screen.h"
#include "tests/support/files.h"
#include "tests/support/headless_runtime.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;
using host::Key;
using testsupport::HeadlessRuntime;
using testsupport::JumpOf;
using testsupport::RaisedError;

const fs::path kDircmd = DIRCMD_PATH;
const fs::path kRecorder = RECORD_TAIL_PATH;

using testsupport::ReadFile;
using testsupport::WriteFile;

// What the recording interpreter saw: its working directory and its arguments.
struct Record {
  std::string cwd;
  std::vector<std::string> args;
};

std::optional<Record> ReadRecord(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  const std::string bytes = ReadFile(path);
  Record r;
  const std::size_t nl = bytes.find('\n');
  r.cwd = bytes.substr(0, nl);
  std::size_t pos = nl + 1;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find('\0', pos);
    r.args.push_back(bytes.substr(pos, end - pos));
    pos = end + 1;
  }
  return r;
}

int OpenDescriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// A temporary working directory, COMSPEC and the recorder's file, all put back afterwards.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDircmd)) << kDircmd;
    ASSERT_TRUE(fs::exists(kRecorder)) << kRecorder;
    if (const char* c = std::getenv("COMSPEC")) savedComspec_ = c;
    home_ = fs::current_path();
    dir_ = fs::canonical(tmp_.path());
    fs::current_path(dir_);
    recordFile_ = dir_ / "record.bin";
    ::setenv("RECORD_TAIL_FILE", recordFile_.c_str(), 1);
    UseInterpreter(kDircmd.string());
  }

  void TearDown() override {
    fs::current_path(home_);
    ::unsetenv("RECORD_TAIL_FILE");
    for (const char* name : {"comspec", "COMSPECX", "COMSPE", " COMSPEC"}) ::unsetenv(name);
    if (savedComspec_) {
      ::setenv("COMSPEC", savedComspec_->c_str(), 1);
    } else {
      ::unsetenv("COMSPEC");
    }
  }

  void UseInterpreter(const std::string& value) { ::setenv("COMSPEC", value.c_str(), 1); }

  // An interpreter that takes "/C line" and hands the line to the host's shell: for
  // children that must do what dircmd has no command for.
  void UseShell() {
    const fs::path script = dir_ / "shell.sh";
    WriteFile(script, "#!/bin/sh\n[ \"$1\" = /C ] && shift\nexec /bin/sh -c \"$1\"\n");
    fs::permissions(script, fs::perms::owner_all);
    UseInterpreter(script.string());
  }

  std::optional<int> Run(const std::string& command) {
    return RaisedError(m.rt, [&] { m.rt.commands.RunCommand(command); });
  }

  host::Cell CellAt(int row, int col) { return m.pc.video.cell(row - 1, col - 1); }
  std::string RowText(int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c) text += static_cast<char>(CellAt(row, c).ch);
    return text;
  }

  std::vector<Key> Leftover() {
    std::vector<Key> keys;
    while (std::optional<Key> key = m.pc.keyboard.take()) keys.push_back(*key);
    return keys;
  }

  HeadlessRuntime m;
  fs::path home_;
  testsupport::TempDir tmp_{"dirmgr-commands"};
  fs::path dir_;
  fs::path recordFile_;
  std::optional<std::string> savedComspec_;
};

// ---- finding the interpreter ----

TEST_F(CommandsTest, NoComspecRaises5WithNothingRunAndTheScreenUntouched) {
  // Only an entry named exactly COMSPEC counts.
  for (const char* other : {"", "comspec", "COMSPECX", "COMSPE", " COMSPEC"}) {
    ::unsetenv("COMSPEC");
    if (*other != '\0') ::setenv(other, kRecorder.c_str(), 1);
    m.rt.console.SetCursor(5, 7);
    m.rt.console.PrintText("before");
    m.pc.type("ab");
    const host::Frame before = m.pc.video.frame(false);
    const rt::ConsoleState state = m.rt.console.state();

    EXPECT_EQ(Run("DIR"), 5) << other;
    const host::Frame after = m.pc.video.frame(false);
    EXPECT_EQ(after.cells, before.cells) << other;
    EXPECT_EQ(after.cursor, before.cursor) << other;
    EXPECT_EQ(m.rt.console.state().row, state.row);
    EXPECT_EQ(m.rt.console.state().col, state.col);
    EXPECT_FALSE(fs::exists(recordFile_)) << other << ": something ran";
    EXPECT_EQ(Leftover().size(), 2u) << other;
    if (*other != '\0') ::unsetenv(other);
  }
}

TEST_F(CommandsTest, ComspecValueLosesItsLeadingBlanks) {
  UseInterpreter("   " + kRecorder.string());
  EXPECT_EQ(Run("DIR"), std::nullopt);
  ASSERT_TRUE(ReadRecord(recordFile_));
  EXPECT_EQ(m.rt.commands.LastExitStatus(), 0);
}

// ---- the command tail ----

TEST_F(CommandsTest, InterpreterGetsSlashCAndTheLineAsTyped) {
  UseInterpreter(kRecorder.string());
  struct Case {
    std::string text;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"TYPE ASPMSG.HLP", {"/C", "TYPE ASPMSG.HLP"}},
      {"DIR *.LZH", {"/C", "DIR *.LZH"}},
      {"DIR C:\\work\\*.TXT/W", {"/C", "DIR C:\\work\\*.TXT/W"}},
      {"DIR/W", {"/C", "DIR/W"}},
      {"DIR A:/W", {"/C", "DIR A:/W"}},
      {"TREE|MORE", {"/C", "TREE|MORE"}},
      {"COPY my dir\\*.* backup ", {"/C", "COPY my dir\\*.* backup "}},
      {"DEL C:\\OLD\\*.BAK", {"/C", "DEL C:\\OLD\\*.BAK"}},
      {"TYPE DOCS\\README.TXT|MORE", {"/C", "TYPE DOCS\\README.TXT|MORE"}},
      {"", {}},  // an interactive interpreter
      {std::string(255, 'x'), {"/C", std::string(255, 'x')}},
  };
  for (const Case& c : cases) {
    fs::remove(recordFile_);
    ASSERT_EQ(Run(c.text), std::nullopt) << c.text;
    const std::optional<Record> record = ReadRecord(recordFile_);
    ASSERT_TRUE(record) << c.text;
    EXPECT_EQ(record->args, c.args) << c.text;
    EXPECT_EQ(record->cwd, dir_.string());
  }
}

// What is left of a cut line is another command ("DEL d\\*.txt" of "DEL d\\*.txt.bak"), so a
// line the interpreter would not get whole never starts it.
TEST_F(CommandsTest, ALineThatDoesNotFitRaises5AndRunsNothing) {
  UseInterpreter(kRecorder.string());
  const std::vector<std::string> cases = {
      std::string(256, 'x'),
      "DEL " + std::string(245, 'd') + "\\*.txt.bak",
      std::string(300, 'x'),
      std::string("DEL *.TXT\0.BAK", 13),
  };
  for (const std::string& text : cases) {
    fs::remove(recordFile_);
    m.rt.console.SetCursor(3, 4);
    EXPECT_EQ(Run(text), 5) << text.size();
    EXPECT_FALSE(fs::exists(recordFile_)) << text.size();
    EXPECT_EQ(m.rt.commands.LastExitStatus(), std::nullopt);
    EXPECT_EQ(m.Cursor(), (std::pair{3, 4}));
  }
}

TEST_F(CommandsTest, InterpreterStartsInTheCurrentDirectory) {
  UseInterpreter(kRecorder.string());
  m.rt.commands.MakeDirectory("SUB");
  m.rt.commands.ChangeDirectory("SUB");
  ASSERT_EQ(Run("DIR"), std::nullopt);
  EXPECT_EQ(ReadRecord(recordFile_)->cwd, (dir_ / "SUB").string());
}

// ---- launch failures ----

TEST_F(CommandsTest, LaunchFailuresRaiseTheTablesNumbers) {
  WriteFile(dir_ / "plain.txt", "just text\n");
  fs::permissions(dir_ / "plain.txt", fs::perms::owner_read);
  WriteFile(dir_ / "data.bin", "\x7f\x01\x02 data");
  fs::permissions(dir_ / "data.bin", fs::perms::owner_all);
  struct Case {
    std::string comspec;
    int error;
  };
  const std::vector<Case> cases = {
      {(dir_ / "dircmd").string(), 53},         // not found
      {(dir_ / "no" / "dircmd").string(), 76},  // path not found
      {(dir_ / "plain.txt").string(), 75},      // access denied
      {(dir_ / "data.bin").string(), 51},       // bad format
  };
  for (const Case& c : cases) {
    UseInterpreter(c.comspec);
    m.rt.console.SetCursor(3, 4);
    EXPECT_EQ(Run("DIR"), c.error) << c.comspec;
    EXPECT_EQ(m.Cursor(), (std::pair{3, 4}));
    EXPECT_FALSE(m.pc.video.cursor().visible);
    EXPECT_EQ(m.rt.commands.LastExitStatus(), std::nullopt);
  }
}

TEST_F(CommandsTest, NoDescriptorLeftForTheTerminalRaises67) {
  // The sanitizer runtime needs a pipe of its own the first time it checks an object's
  // dynamic type; one command with descriptors to spare gets those checks done.
  ASSERT_EQ(Run("REM"), std::nullopt);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(OpenDescriptors());  // every descriptor in use
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const std::optional<int> error = Run("DIR");
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(error, 67);
  EXPECT_FALSE(m.pc.video.cursor().visible);
}

// ---- the cursor ----

TEST_F(CommandsTest, OutputStartsAtTheCursorAndTheNextMessageLandsWhereItWas) {
  m.rt.console.SetCursor(3, 5);
  ASSERT_EQ(Run("ECHO hello"), std::nullopt);
  EXPECT_EQ(RowText(3, 5, 5), "hello");
  EXPECT_EQ(m.Cursor(), (std::pair{3, 5}));
  EXPECT_FALSE(m.pc.video.cursor().visible);
  EXPECT_EQ(m.pc.video.cursor().row, 2);
  EXPECT_EQ(m.pc.video.cursor().col, 4);
  m.rt.console.PrintText("DONE");
  EXPECT_EQ(RowText(3, 5, 5), "DONEo");
}

TEST_F(CommandsTest, CursorIsVisibleWhereTheCommandWritesWhileItRuns) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir_ / "LINES.TXT", lines);
  std::optional<host::CursorState> seen;
  m.pc.keyboard.setStarvedHandler([&] {
    seen = m.pc.video.cursor();
    m.pc.keyboard.type(Key::Char(' '));
    return true;
  });
  ASSERT_EQ(Run("TYPE LINES.TXT|MORE"), std::nullopt);
  ASSERT_TRUE(seen) << "MORE never waited for a key";
  EXPECT_TRUE(seen->visible);
  // After 24 lines from the top the screen has scrolled once: the prompt is on row 24.
  EXPECT_EQ(seen->row, 23);
  EXPECT_EQ(seen->col, 10);  // after "-- More --"
  EXPECT_FALSE(m.pc.video.cursor().visible);
  EXPECT_FALSE(m.rt.console.state().cursorVisible);
}

// ---- keys ----

TEST_F(CommandsTest, KeysTheCommandDidNotReadComeBackInOrder) {
  m.pc.type("abc");
  m.pc.type(Key::Extended(host::scan::Up));
  m.pc.type(Key::Char(13));
  ASSERT_EQ(Run("ECHO x"), std::nullopt);
  EXPECT_EQ(Leftover(), (std::vector<Key>{Key::Char('a'), Key::Char('b'), Key::Char('c'),
                                          Key::Extended(host::scan::Up), Key::Char(13)}));
}

// Without a line the interpreter prompts until EXIT, typed a key at a time from the buffer.
TEST_F(CommandsTest, InterpreterPromptTakesTheLineFromTheKeyboard) {
  m.pc.type("EXIT");
  m.pc.type(Key::Char(13));
  m.pc.type("x");
  ASSERT_EQ(Run(""), std::nullopt);
  ASSERT_TRUE(m.rt.commands.LastExitStatus());
  EXPECT_EQ(*m.rt.commands.LastExitStatus(), 0);
  EXPECT_EQ(Leftover(), (std::vector<Key>{Key::Char('x')}));
}

TEST_F(CommandsTest, PagerTakesOneKeyAndLeavesTheRest) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir_ / "LINES.TXT", lines);
  m.pc.type("xyz");
  ASSERT_EQ(Run("TYPE LINES.TXT|MORE"), std::nullopt);
  EXPECT_EQ(Leftover(), (std::vector<Key>{Key::Char('y'), Key::Char('z')}));
  // The screenful after the key: the last line is on the screen.
  EXPECT_EQ(RowText(23, 1, 7), "line 30");
}

TEST_F(CommandsTest, KeyboardClosingWhileTheCommandWaitsStopsTheMachine) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\r\n";
  WriteFile(dir_ / "LINES.TXT", lines);
  m.rt.console.SetCursor(2, 2);
  // The script is empty: when MORE waits, no key will ever come.
  EXPECT_EQ(JumpOf([&] { m.rt.commands.RunCommand("TYPE LINES.TXT|MORE"); }), rt::kHalt);
  EXPECT_EQ(m.Cursor(), (std::pair{2, 2}));
  EXPECT_FALSE(m.pc.video.cursor().visible);
}

// ---- results ----

TEST_F(CommandsTest, FailureInsideTheCommandReturnsNormallyWithItsStatus) {
  struct Case {
    std::string command;
    bool succeeds;
  };
  const std::vector<Case> cases = {
      {"ECHO ok", true},
      {"DEL NOSUCH.TXT", false},
      {"COPY NOSUCH.TXT OTHER.TXT", false},
      {"NOSUCHCOMMAND", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.command), std::nullopt) << c.command;
    ASSERT_TRUE(m.rt.commands.LastExitStatus()) << c.command;
    EXPECT_EQ(*m.rt.commands.LastExitStatus() == 0, c.succeeds) << c.command;
  }
}

TEST_F(CommandsTest, ChildEndedByASignalIsAFailure) {
  UseShell();
  EXPECT_EQ(Run("kill -KILL $$"), std::nullopt);
  EXPECT_EQ(m.rt.commands.LastExitStatus(), 128 + 9);
}

TEST_F(CommandsTest, DriveNotReadyRaises71AfterTheCommand) {
  m.rt.console.SetCursor(1, 1);
  EXPECT_EQ(Run("DIR A:"), 71);
  // The command ran to its end and showed its own message first.
  const std::string screen = host::ScreenText(m.pc.video.frame(false));
  EXPECT_THAT(screen, HasSubstr("Not ready"));
  EXPECT_EQ(m.Cursor(), (std::pair{1, 1}));
}

// ---- the directory services ----

TEST_F(CommandsTest, DirectoryServicesRaiseTheirOwnNumbers) {
  fs::create_directories(dir_ / "FULL" / "inner");
  fs::create_directories(dir_ / "EMPTY");
  struct Case {
    const char* name;
    std::string path;
    enum { Change, Make, Remove } op;
    std::optional<int> error;
  };
  const std::vector<Case> cases = {
      {"make an existing directory", "EMPTY", Case::Make, 5},
      {"make in a missing directory", "NONE\\NEW", Case::Make, 5},
      {"remove a directory that is not empty", "FULL", Case::Remove, 75},
      {"remove a missing directory", "NONE", Case::Remove, 75},
      {"change to a missing directory", "NONE", Case::Change, 76},
      {"change to a drive without a disk", "A:\\", Case::Change, 76},
      {"change to a file", "record.bin", Case::Change, 76},
      {"remove an empty directory", "EMPTY", Case::Remove, std::nullopt},
      {"make a new directory", "NEW", Case::Make, std::nullopt},
  };
  WriteFile(dir_ / "record.bin", "x");
  for (const Case& c : cases) {
    const std::optional<int> error = RaisedError(m.rt, [&] {
      switch (c.op) {
        case Case::Change:
          m.rt.commands.ChangeDirectory(c.path);
          break;
        case Case::Make:
          m.rt.commands.MakeDirectory(c.path);
          break;
        case Case::Remove:
          m.rt.commands.RemoveDirectory(c.path);
          break;
      }
    });
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "NEW"));
  EXPECT_FALSE(fs::exists(dir_ / "EMPTY"));
  EXPECT_EQ(fs::current_path(), dir_);
}

TEST_F(CommandsTest, CurrentDirectoryCannotBeRemoved) {
  m.rt.commands.MakeDirectory("HERE");
  m.rt.commands.ChangeDirectory("HERE");
  EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.commands.RemoveDirectory(dir_.string() + "/HERE"); }), 75);
  EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.commands.RemoveDirectory("."); }), 75);
  EXPECT_TRUE(fs::is_directory(dir_ / "HERE"));
}

TEST_F(CommandsTest, PathsAreHandedOverAsTypedOrRefusedWhole) {
  m.rt.commands.MakeDirectory("SUB ");  // the trailing blank is part of the name
  EXPECT_TRUE(fs::is_directory(dir_ / "SUB "));
  EXPECT_FALSE(fs::exists(dir_ / "SUB"));
  EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.commands.ChangeDirectory("SUB"); }), 76);
  m.rt.commands.ChangeDirectory("SUB ");
  EXPECT_EQ(fs::current_path(), dir_ / "SUB ");
  m.rt.commands.ChangeDirectory("..");

  // A path the service would take only in part fails with the operation's number; the
  // directory that its first 255 characters, or those before a zero byte, name is neither
  // made, entered nor removed.
  const std::string here = dir_.string() + "/";
  const std::string full = here + std::string(255 - here.size(), 'd');  // 255 characters
  fs::create_directory(full);
  const std::string nul(1, '\0');
  for (const std::string& tail : {std::string("/x"), nul + "/x"}) {
    SCOPED_TRACE(tail.size());
    EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.commands.ChangeDirectory(full + tail); }), 76);
    EXPECT_EQ(fs::current_path(), dir_);
    EXPECT_EQ(
        RaisedError(m.rt, [&] { m.rt.commands.MakeDirectory(full.substr(0, 254) + "e" + tail); }),
        5);
    EXPECT_FALSE(fs::exists(full.substr(0, 254) + "e"));
    EXPECT_EQ(RaisedError(m.rt, [&] { m.rt.commands.RemoveDirectory(full + tail); }), 75);
    EXPECT_TRUE(fs::is_directory(full));
  }
  m.rt.commands.ChangeDirectory(full);  // 255 characters fit
  EXPECT_EQ(fs::current_path(), full);
  m.rt.commands.ChangeDirectory(dir_.string());
  m.rt.commands.RemoveDirectory(full);
  EXPECT_FALSE(fs::exists(full));
}

// ---- what the command shows ----

struct Shown {
  int row;
  int col;
  std::string chars;
  std::optional<uint8_t> attr = std::nullopt;  // of the first character
};

struct ScreenCase {
  const char* name;
  std::string bytes;
  std::vector<Shown> shown;
};

TEST_F(CommandsTest, TerminalOutputLandsAsCells) {
  const std::vector<ScreenCase> cases = {
      {"carriage return", "abc\rX", {{1, 1, "Xbc"}}},
      // The terminal turns a host program's LF into CR LF; an index is a bare line feed.
      {"line feed from a host program", "ab\ncd", {{1, 1, "ab"}, {2, 1, "cd"}}},
      {"index keeps the column",
       "ab\x1b"
       "Dcd",
       {{1, 1, "ab"}, {2, 3, "cd"}}},
      {"backspace", "ab\bX", {{1, 1, "aX"}}},
      {"backspace at column 1 stays", "\bX", {{1, 1, "X"}}},
      {"tab to the next multiple of 8", "a\tb\tc", {{1, 1, "a"}, {1, 9, "b"}, {1, 17, "c"}}},
      {"bell shows nothing", "a\ab", {{1, 1, "ab"}}},
      {"wrap at column 80", std::string(80, 'w') + "Z", {{1, 80, "w"}, {2, 1, "Z"}}},
      {"cursor position", "\x1b[3;5HX\x1b[HY", {{3, 5, "X"}, {1, 1, "Y"}}},
      {"cursor moves",
       "abc\x1b[2DX\x1b[2BY\x1b[AZ\x1b[3CQ",
       {{1, 1, "aXc"}, {3, 3, "Y"}, {2, 4, "Z"}, {2, 8, "Q"}}},
      {"column and row absolute", "\x1b[10GA\x1b[5dB", {{1, 10, "A"}, {5, 11, "B"}}},
      // E in the last cell starts a new line: row 25 goes to row 24, which scrolls.
      {"moves stop at the edges", "\x1b[99;99HE\x1b[99AF\x1b[99DG", {{25, 80, "E"}, {1, 1, "G"}}},
      {"erase to end of line", "abcdef\x1b[4G\x1b[K", {{1, 1, "abc   "}}},
      {"erase to start of line", "abcdef\x1b[4G\x1b[1K", {{1, 1, "    ef"}}},
      {"erase characters", "abcdef\x1b[2G\x1b[2X", {{1, 1, "a  def"}}},
      {"erase the display", "top\x1b[5;1Hrow5\x1b[2J", {{1, 1, "   "}, {5, 1, "    "}}},
      {"erase below", "top\r\nmid\x1b[1;2H\x1b[J", {{1, 1, "t  "}, {2, 1, "   "}}},
      {"save and restore",
       "ab\x1b"
       "7\x1b[5;5Hx\x1b"
       "8c",
       {{1, 1, "abc"}, {5, 5, "x"}}},
      {"colours",
       "\x1b[31mR\x1b[1;44mB\x1b[0mN\x1b[7mV\x1b[0;93mY",
       {{1, 1, "R", 0x04},
        {1, 2, "B", 0x1C},
        {1, 3, "N", 0x07},
        {1, 4, "V", 0x70},
        {1, 5, "Y", 0x0E}}},
      {"indexed and true colours",
       "\x1b[38;5;2mG\x1b[38;2;9;9;9;46mC",
       {{1, 1, "G", 0x02}, {1, 2, "C", 0x32}}},
      {"erase in the current colours", "\x1b[42m\x1b[2K", {{1, 1, " ", 0x27}}},
      {"strings and unknown sequences dropped",
       "\x1b]0;title\x07"
       "a\x1b[?25lb\x1b(Bc\x1bP1$r\x1b\\d\x1b[5i",
       {{1, 1, "abcd"}}},
      {"utf-8 and code page 437",
       "\xe2\x94\x80\xc3\xa9\x82\xe4\xb8\xad\xe2\x98\xba",
       {{1, 1, "\xc4\x82\x82\xe4\xb8\xad\x01"}}},
  };
  UseShell();  // a host program's bytes reach the screen as they are
  for (const ScreenCase& c : cases) {
    m.rt.console.ClearScreen();
    WriteFile(dir_ / "SHOW.TXT", c.bytes);
    ASSERT_EQ(Run("cat SHOW.TXT"), std::nullopt) << c.name;
    for (const Shown& s : c.shown) {
      EXPECT_EQ(RowText(s.row, s.col, static_cast<int>(s.chars.size())), s.chars)
          << c.name << " at " << s.row << "," << s.col;
      if (s.attr) {
        EXPECT_EQ(CellAt(s.row, s.col).attr, *s.attr) << c.name;
      }
    }
    // The program's own colours and cursor come back, whatever the command did.
    EXPECT_EQ(m.rt.console.state().attribute, 7) << c.name;
    EXPECT_EQ(m.Cursor(), (std::pair{1, 1})) << c.name;
  }
}

// Old text files are code page 437, and some of their byte pairs are also valid UTF-8: in a
// host program's output a sequence is taken as UTF-8 only when code page 437 can show the
// character it names.
TEST_F(CommandsTest, TextFilesShowAsWrittenInEitherCharacterSet) {
  struct TextCase {
    const char* name;
    std::string bytes;
    std::string cells;
  };
  const std::vector<TextCase> cases = {
      {"code page 437 box top: CD BB is valid UTF-8", "\xc9\xcd\xcd\xbb", "\xc9\xcd\xcd\xbb"},
      {"code page 437 box bottom", "\xc8\xcd\xcd\xbc", "\xc8\xcd\xcd\xbc"},
      {"code page 437 sides and shading", "\xba\xb0\xb1\xb2\xba", "\xba\xb0\xb1\xb2\xba"},
      {"code page 437 letters", "Caf\x82 \x84\x94\x81", "Caf\x82 \x84\x94\x81"},
      {"the same box in UTF-8", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97",
       "\xc9\xcd\xcd\xbb"},
      {"UTF-8 letters", "Caf\xc3\xa9 \xc3\xa4\xc3\xb6\xc3\xbc", "Caf\x82 \x84\x94\x81"},
      {"UTF-8 without a PC glyph gives its bytes",
       "a\xe2\x82\xac"
       "b",
       "a\xe2\x82\xac"
       "b"},
      {"C1 control in UTF-8 gives its bytes", "\xc2\x85x", "\xc2\x85x"},
      {"both in one line", "\xcd\xbb \xe2\x95\x97", "\xcd\xbb \xbb"},
  };
  UseShell();
  for (const TextCase& c : cases) {
    m.rt.console.ClearScreen();
    WriteFile(dir_ / "NOTICE.HLP", c.bytes);
    ASSERT_EQ(Run("cat NOTICE.HLP"), std::nullopt) << c.name;
    EXPECT_EQ(RowText(1, 1, static_cast<int>(c.cells.size()) + 1), c.cells + " ") << c.name;
  }
}

TEST_F(CommandsTest, ColoursResetToTheProgramsColours) {
  m.rt.console.SetColours(7, 1);  // light grey on blue
  WriteFile(dir_ / "SHOW.TXT", "\x1b[31ma\x1b[0mb\x1b[39;49mc\x1b[35m");
  UseShell();
  ASSERT_EQ(Run("cat SHOW.TXT"), std::nullopt);
  EXPECT_EQ(CellAt(1, 1).attr, 0x14);
  EXPECT_EQ(CellAt(1, 2).attr, 0x17);
  EXPECT_EQ(CellAt(1, 3).attr, 0x17);
  EXPECT_EQ(m.rt.console.state().attribute, 0x17);
}

TEST_F(CommandsTest, GraphicsModeShowsTextInTheForegroundColour) {
  m.rt.graphics.SetDisplayMode(9);
  m.rt.console.SetColours(7, 1);
  WriteFile(dir_ / "SHOW.TXT", "A\x1b[32mB\x1b[0mC");
  UseShell();
  ASSERT_EQ(Run("cat SHOW.TXT"), std::nullopt);
  EXPECT_EQ(m.pc.video.glyph(0, 0), (host::GlyphRecord{'A', 7, true, false}));
  EXPECT_EQ(m.pc.video.glyph(0, 1), (host::GlyphRecord{'B', 2, true, false}));
  EXPECT_EQ(m.pc.video.glyph(0, 2), (host::GlyphRecord{'C', 7, true, false}));
  EXPECT_EQ(m.rt.console.state().foreground, 7);
}

TEST_F(CommandsTest, ScrollingFollowsTheConsoleRules) {
  m.rt.console.SetCursor(25, 1);
  m.rt.console.PrintText("status line");
  m.rt.console.SetCursor(24, 1);
  WriteFile(dir_ / "SHOW.TXT", "one\r\ntwo\r\nthree");
  ASSERT_EQ(Run("TYPE SHOW.TXT"), std::nullopt);
  EXPECT_EQ(RowText(22, 1, 3), "one");
  EXPECT_EQ(RowText(23, 1, 3), "two");
  EXPECT_EQ(RowText(24, 1, 5), "three");
  EXPECT_EQ(RowText(25, 1, 11), "status line");  // row 25 never scrolls in mode 0
}

TEST_F(CommandsTest, CharacterSplitBetweenTwoWritesIsShownOnce) {
  UseShell();
  ASSERT_EQ(Run("printf '\\342\\224'; sleep 0.1; printf '\\200x'"), std::nullopt);
  EXPECT_EQ(RowText(1, 1, 3), "\xc4x ");
}

TEST_F(CommandsTest, UnfinishedCharacterAtTheEndShowsItsBytes) {
  UseShell();
  ASSERT_EQ(Run("printf 'a\\342\\224'"), std::nullopt);
  EXPECT_EQ(RowText(1, 1, 4), "a\xe2\x94 ");
}

TEST_F(CommandsTest, QueriesOfTheTerminalAreAnswered) {
  UseShell();
  m.rt.console.SetCursor(10, 20);
  ASSERT_EQ(Run("stty raw -echo; printf 'ab\\033[6n'; head -c 8 > cpr.txt; "
                "printf '\\033[c'; head -c 5 > da.txt"),
            std::nullopt);
  EXPECT_EQ(ReadFile(dir_ / "cpr.txt"), "\x1b[10;22R");
  EXPECT_EQ(ReadFile(dir_ / "da.txt"), "\x1b[?6c");
}

TEST_F(CommandsTest, LotsOfOutputThenExitLosesNothing) {
  std::string text;
  for (int i = 1; i <= 40000; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "END";
  WriteFile(dir_ / "BIG.TXT", text);
  for (int run = 0; run < 3; ++run) {
    m.rt.console.ClearScreen();
    ASSERT_EQ(Run("TYPE BIG.TXT"), std::nullopt);
    EXPECT_EQ(RowText(23, 1, 10), "line 40000") << "run " << run;
    EXPECT_EQ(RowText(24, 1, 4), "END ") << "run " << run;
  }
}

// Lines of many lengths (some wrap, one fills the row exactly), some with a carriage return
// that writes over the start of the line, with `colours` now and then a colour change, then
// short lines whose columns follow from the lines before when `eol` is a bare LF.
std::vector<std::string> FloodLines(const std::string& eol, int count, bool colours) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i * 7 % 130),
                                                       static_cast<char>('a' + i % 26));
    if (i % 5 == 0) line += "\rXY";
    if (colours && i % 100 == 50) line += "\x1b[3" + std::to_string(i / 100 % 8) + "m";
    lines.push_back(line + eol);
  }
  for (int i = 0; i < 40; ++i)
    lines.push_back(std::string(static_cast<std::size_t>(i % 9 + 1), 's') + eol);
  lines.push_back("last");
  return lines;
}

// Output in large pieces may skip lines that scroll away within the piece; one line at a
// time nothing can be skipped. Screen and cursor must end the same.
struct FloodCase {
  int mode;
  int lines;
  bool colours;
  std::vector<std::size_t> pieces;
};
// A colour change keeps its piece from being skipped, so the single piece has none.
const FloodCase kFloodCases[] = {
    {0, 3000, true, {4096, 65536}},
    {0, 3000, false, {std::size_t{1} << 20}},
    {9, 400, true, {4096}},  // every row scrolls in the graphics modes
    {9, 400, false, {std::size_t{1} << 20}},
    {2, 400, false, {4096, std::size_t{1} << 20}},
};
void PrintTo(const FloodCase& c, std::ostream* os) {
  *os << "mode " << c.mode << ", " << c.lines << (c.colours ? " coloured" : "") << " lines";
}
using FloodParam = std::tuple<FloodCase, std::string, std::pair<int, int>>;

class FloodOfLines : public CommandsTest, public ::testing::WithParamInterface<FloodParam> {
 protected:
  struct Result {
    std::vector<host::Cell> cells;
    std::vector<host::GlyphRecord> glyphs;
    std::vector<uint8_t> pixels;
    std::string cursorReport;
  };

  // `lines` shown from `start` in mode `mode`, in pieces of `piece` bytes (a line at a time
  // when 0).
  Result Show(int mode, const std::vector<std::string>& lines, std::size_t piece,
              std::pair<int, int> start) {
    m.rt.graphics.SetDisplayMode(mode);
    // Something under every row, so a line drawn on an old row shows it.
    for (int r = 1; r <= 25; ++r) {
      m.rt.console.SetCursor(r, 1);
      m.rt.console.PrintText(std::string(79, static_cast<char>('A' + r)));
    }
    m.rt.console.SetCursor(start.first, start.second);
    std::string all;
    for (const std::string& line : lines) all += line;
    Result r;
    {
      std::unique_ptr<host::TerminalOutput> screen = rt::OpenCommandScreen(m.rt);
      std::string reply;
      if (piece == 0) {
        for (const std::string& line : lines) screen->received(line, reply);
      } else {
        for (std::size_t at = 0; at < all.size(); at += piece) {
          screen->received(std::string_view(all).substr(at, piece), reply);
        }
      }
      screen->received("\x1b[6n", r.cursorReport);
    }
    const host::Frame frame = m.pc.video.frame(false);
    r.cells.assign(frame.cells.begin(), frame.cells.end());
    r.glyphs.assign(frame.glyphs.begin(), frame.glyphs.end());
    r.pixels = frame.pixels;
    return r;
  }
};

TEST_P(FloodOfLines, EndsAsIfEveryLineWasDrawn) {
  const auto& [c, eol, start] = GetParam();
  const std::vector<std::string> lines = FloodLines(eol, c.lines, c.colours);
  const Result expected = Show(c.mode, lines, 0, start);
  ASSERT_FALSE(expected.cursorReport.empty());
  for (std::size_t piece : c.pieces) {
    const Result got = Show(c.mode, lines, piece, start);
    const std::string name = "in pieces of " + std::to_string(piece);
    EXPECT_TRUE(got.cells == expected.cells) << name;
    EXPECT_TRUE(got.glyphs == expected.glyphs) << name;
    EXPECT_TRUE(got.pixels == expected.pixels) << name;
    EXPECT_EQ(got.cursorReport, expected.cursorReport) << name;
  }
}

std::string FloodName(const ::testing::TestParamInfo<FloodParam>& param) {
  const FloodCase& c = std::get<0>(param.param);
  const std::pair<int, int> start = std::get<2>(param.param);
  return "Mode" + std::to_string(c.mode) + "_" + std::to_string(c.lines) + "Lines" +
         (c.colours ? "Coloured" : "") + (std::get<1>(param.param) == "\n" ? "_LF" : "_CRLF") +
         "_From" + std::to_string(start.first) + "x" + std::to_string(start.second);
}

INSTANTIATE_TEST_SUITE_P(Cases, FloodOfLines,
                         ::testing::Combine(::testing::ValuesIn(kFloodCases),
                                            ::testing::Values(std::string("\r\n"),
                                                              std::string("\n")),
                                            ::testing::Values(std::pair{24, 1}, std::pair{24, 33},
                                                              std::pair{10, 5}, std::pair{25, 7})),
                         FloodName);

TEST_F(CommandsTest, CursorMovedUpAfterAFloodShowsTheLinesItReaches) {
  // 30 lines from row 24, then the cursor goes up before a window's worth of line feeds:
  // those no longer all scroll, so some of the flood's lines stay in view. One piece must
  // end as the same bytes given a line at a time do.
  auto show = [&](int mode, const std::vector<std::string>& pieces) {
    m.rt.graphics.SetDisplayMode(mode);
    m.rt.console.SetCursor(24, 1);
    {
      std::unique_ptr<host::TerminalOutput> screen = rt::OpenCommandScreen(m.rt);
      std::string reply;
      for (const std::string& piece : pieces) screen->received(piece, reply);
    }
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(m.Row(row));
    return rows;
  };
  for (int mode : {0, 9}) {
    for (const std::string up : {"\x1b[H", "\x1b[30A", "\x1b[1;1f", "\x1b[1d", "\x1b[20F"}) {
      std::vector<std::string> lines;
      for (int i = 1; i <= 30; ++i) lines.push_back('L' + std::to_string(i) + "\r\n");
      lines.push_back(up);
      for (int i = 0; i < (mode == 0 ? 24 : 25); ++i) lines.push_back("\n");
      std::string all;
      for (const std::string& line : lines) all += line;
      const std::vector<std::string> expected = show(mode, lines);
      ASSERT_EQ(expected[0].substr(0, 1), "L") << mode << " " << up.substr(1);
      EXPECT_EQ(show(mode, {all}), expected) << mode << " " << up.substr(1);
    }
  }
}

TEST_F(CommandsTest, ManyCommandsLeaveNoDescriptorOrProcess) {
  UseInterpreter(kRecorder.string());
  ASSERT_EQ(Run("DIR"), std::nullopt);
  const int before = OpenDescriptors();
  for (int i = 0; i < 300; ++i) ASSERT_EQ(Run("DIR"), std::nullopt);
  EXPECT_EQ(OpenDescriptors(), before);
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // no child at all, ended or running
}

}  // namespace
