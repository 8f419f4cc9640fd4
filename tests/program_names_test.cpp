// Names as a Linux user has them: letters beyond ASCII and blanks, through every item that
// takes a path or mask, with the real interpreter on real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::Not;
using namespace testsupport;
namespace fs = std::filesystem;

// A home-like tree: names with letters of code page 437 above 127, and names with blanks.
struct HomeTree : TextWorkspace {
  HomeTree() {
    Mkdir("docs");
    Mkdir("My Documents");
    Write(
        "docs/\xC3\xBC"
        "ber-alt.txt",
        "old\r\n");  // über-alt.txt
    Write("docs/alt.txt", "alt\r\n");
    Write("docs/notes.txt", "notes\r\n");
    Write("docs/caf\xC3\xA9.txt", "CAFE CONTENT\r\n");  // café.txt
    Mkdir(
        "B\xC3\xBC"
        "cher");            // Bücher
    Mkdir("\xC3\x84rger");  // Ärger
    Write("My Documents/a.txt", "alpha\r\n");
    Write("My Documents/b.txt", "bravo\r\n");
    Write("My Documents/read me.txt", "README CONTENT\r\n");
    Write("My Documents/old notes.txt", "old notes\r\n");
    Mkdir("Old Files");
  }
};

struct ItemCase {
  const char* name;
  std::string keys;                // after the notices; a {SNAP shown} where the screen counts
  std::vector<std::string> there;  // files and directories that must exist afterwards
  std::vector<std::string> gone;   // and those that must not
  std::string shown;               // text on the "shown" snapshot (or, without one, the last delay)
  std::string notShown = "";       // and text that must not be there
};

void PrintTo(const ItemCase& c, std::ostream* os) {
  *os << c.name;
}

class NamedItems : public ::testing::TestWithParam<ItemCase> {};

TEST_P(NamedItems, DoWhatTheNameSays) {
  const ItemCase& c = GetParam();
  HomeTree ws;
  auto run = RunInProcess(ws, kNotices + c.keys);
  for (const std::string& name : c.there) EXPECT_TRUE(ws.Exists(name)) << name;
  for (const std::string& name : c.gone) EXPECT_FALSE(ws.Exists(name)) << name;
  const testsupport::Screen screen =
      run.snaps.count("shown") != 0
          ? run.snaps["shown"]
          : (run.delayScreens.empty() ? testsupport::Screen{} : run.delayScreens.back());
  if (!c.shown.empty()) {
    EXPECT_THAT(screen, ScreenHas(c.shown)) << c.shown;
  }
  if (!c.notShown.empty()) {
    EXPECT_THAT(screen, Not(ScreenHas(c.notShown))) << c.notShown;
  }
}

const std::string kUe = "\xC3\xBC";  // ü, as the key script and the host spell it

std::string CaseName(const ::testing::TestParamInfo<ItemCase>& param) {
  std::string name = param.param.name;
  for (char& ch : name) {
    if (ch == ' ') ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Letters, NamedItems,
    ::testing::Values(
        // The ü was lost at the prompt, and the mask deleted every .txt file.
        ItemCase{"delete",
                 "7\ndocs\n" + kUe + "*.txt\n",
                 {"docs/alt.txt", "docs/notes.txt", "docs/caf\xC3\xA9.txt"},
                 {"docs/" + kUe + "ber-alt.txt"},
                 "DELETION COMPLETE."},
        ItemCase{"display", "6\ndocs\ncaf\xC3\xA9.txt\n{SNAP shown}", {}, {}, "CAFE CONTENT"},
        ItemCase{"list",
                 "2\ndocs\n" + kUe + "*\n{SNAP shown}",
                 {},
                 {},
                 kUe + "ber-alt.txt",
                 "notes.txt"},
        ItemCase{"copy",
                 "4\ndocs\nB" + kUe + "cher\ncaf\xC3\xA9.txt\n",
                 {"B" + kUe + "cher/caf\xC3\xA9.txt", "docs/caf\xC3\xA9.txt"},
                 {},
                 ""},
        ItemCase{"move",
                 "5\ndocs\nB" + kUe + "cher\n" + kUe + "*\nY\n",
                 {"B" + kUe + "cher/" + kUe + "ber-alt.txt", "docs/alt.txt"},
                 {"docs/" + kUe + "ber-alt.txt"},
                 "MOVE COMPLETE."},
        ItemCase{"remove directory",
                 "8\n\xC3\x84rger\n",
                 {},
                 {"\xC3\x84rger"},
                 "DIRECTORY \xC3\x84rger REMOVED."},
        ItemCase{"make directory", "1\nx\n\nY\nna\xC3\xAFve\n", {"na\xC3\xAFve"}, {}, ""}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Blanks, NamedItems,
    ::testing::Values(
        ItemCase{
            "copy",
            "4\nMy Documents\nOld Files\n*.txt\n",
            {"Old Files/a.txt", "Old Files/b.txt", "Old Files/read me.txt", "My Documents/a.txt"},
            {},
            ""},
        // Quotes the user types are taken off by the prompt; the program puts its own.
        ItemCase{"copy with typed quotes",
                 "4\n\"My Documents\"\n\"Old Files\"\n*.txt\n",
                 {"Old Files/a.txt", "My Documents/a.txt"},
                 {},
                 ""},
        ItemCase{"move",
                 "5\nMy Documents\nOld Files\n*.txt\nY\n",
                 {"Old Files/a.txt", "Old Files/old notes.txt"},
                 {"My Documents/a.txt", "My Documents/old notes.txt"},
                 "MOVE COMPLETE."},
        ItemCase{"move of one name with a blank",
                 "5\nMy Documents\nOld Files\nold notes.txt\nY\n",
                 {"Old Files/old notes.txt", "My Documents/a.txt"},
                 {"My Documents/old notes.txt"},
                 "MOVE COMPLETE."},
        ItemCase{"delete",
                 "7\nMy Documents\nold notes.txt\n",
                 {"My Documents/a.txt", "My Documents/read me.txt"},
                 {"My Documents/old notes.txt"},
                 "DELETION COMPLETE."},
        ItemCase{"display", "6\nMy Documents\nread me.txt\n{SNAP shown}", {}, {}, "README CONTENT"},
        ItemCase{"list", "2\nMy Documents\n*.txt\n{SNAP shown}", {}, {}, "read me.txt"},
        ItemCase{"remove directory",
                 "8\nOld Files\n",
                 {"My Documents"},
                 {"Old Files"},
                 "DIRECTORY Old Files REMOVED."}),
    CaseName);

// The command lines themselves, as the interpreter receives them: a path or mask with a blank
// in quotes, letters above 127 in UTF-8, and every other line byte for byte as it always was.
struct LineCase {
  std::string keys;                // after the notices
  std::vector<std::string> lines;  // the commands that follow the notices, in order
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.keys;
}

class CommandLines : public ::testing::TestWithParam<LineCase> {};

// One start of the interpreter, as the recorder saw it.
struct Recorded {
  std::string dir;   // its working directory
  std::string line;  // the command line after "/C"
};

// Runs the program with the recorder as its interpreter; every command it started, in order.
std::vector<Recorded> RecordCommands(const testsupport::Workspace& ws, const std::string& keys) {
  const std::string record = (ws.out() / "record.bin").string();
  ::setenv("RECORD_TAIL_FILE", record.c_str(), 1);
  ::setenv("RECORD_TAIL_APPEND", "1", 1);
  RunInProcess(ws, keys, testsupport::ProgramOptions{}.WithComspec(std::string(RECORD_TAIL_PATH)));
  ::unsetenv("RECORD_TAIL_FILE");
  ::unsetenv("RECORD_TAIL_APPEND");
  // Each run: the working directory and a newline, then "/C" and the line, each ended by NUL.
  const std::string bytes = testsupport::ReadFile(record);
  std::vector<Recorded> runs;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t newline = bytes.find('\n', pos);
    const std::size_t slash = bytes.find('\0', newline + 1);
    const std::size_t end = bytes.find('\0', slash + 1);
    EXPECT_EQ(bytes.substr(newline + 1, slash - newline - 1), "/C");
    runs.push_back({bytes.substr(pos, newline - pos), bytes.substr(slash + 1, end - slash - 1)});
    pos = end + 1;
  }
  return runs;
}

TEST_P(CommandLines, QuoteOnlyWhatHoldsABlank) {
  HomeTree ws;
  const std::vector<Recorded> runs = RecordCommands(ws, kNotices + GetParam().keys);
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[0].line, "TYPE ASPMSG.HLP");
  std::vector<std::string> lines;
  for (std::size_t i = 3; i < runs.size() && lines.size() < GetParam().lines.size(); ++i) {
    lines.push_back(runs[i].line);
  }
  EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Items, CommandLines,
    ::testing::Values(LineCase{"7\ndocs\n*.txt\n", {"DEL docs\\*.txt"}},
                      LineCase{"7\nMy Documents\n*.txt\n", {"DEL \"My Documents\\*.txt\""}},
                      LineCase{"7\ndocs\nold notes.txt\n", {"DEL \"docs\\old notes.txt\""}},
                      LineCase{"7\ndocs \n*.txt\n",
                               {"DEL \"docs \\*.txt\""}},  // a trailing blank stays
                      LineCase{"7\ndocs\n" + kUe + "*.txt\n", {"DEL docs\\\xC3\xBC*.txt"}},
                      LineCase{"7\n\n*.TXT\n", {"DEL \\*.TXT"}},
                      LineCase{"4\nSRC\nDST\n*.TXT\n", {"COPY SRC\\*.TXT DST"}},
                      LineCase{"4\nMy Documents\nOld Files\n*.txt\n",
                               {"COPY \"My Documents\\*.txt\" \"Old Files\""}},
                      LineCase{"4\nSRC\nOld Files\n*.txt\n", {"COPY SRC\\*.txt \"Old Files\""}},
                      LineCase{"5\nMy Documents\nDST\n*.txt\nY\n",
                               {"COPY \"My Documents\\*.txt\" DST", "DEL \"My Documents\\*.txt\""}},
                      LineCase{"6\ndocs\nread me.txt\n", {"TYPE \"docs\\read me.txt\"|MORE"}},
                      LineCase{"6\ndocs\nnotes.txt\n", {"TYPE docs\\notes.txt|MORE"}},
                      LineCase{"2\nMy Documents\n*.txt\n", {"DIR \"My Documents\\*.txt\"/W"}},
                      LineCase{"2\ndocs\n*.DTA\n", {"DIR docs\\*.DTA/W"}},
                      LineCase{"8\nOld Files\n", {"DIR \"Old Files\"/W"}},
                      LineCase{"8\nB" + kUe + "cher\n",
                               {"DIR B\xC3\xBC"
                                "cher/W"}},
                      LineCase{"9\n", {"TREE|MORE"}}));

// Item 1 changes to the directory the answer names, and every later command runs there.
TEST(ChangeDirectory, TakesLettersAboveAsciiAndBlanksAsTyped) {
  for (const std::string& dir : {"B" + kUe + "cher", std::string("My Documents")}) {
    SCOPED_TRACE(dir);
    HomeTree ws;
    const std::vector<Recorded> runs = RecordCommands(ws, kNotices + "1\nx\nY\n" + dir + "\n\n");
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(runs[3].line, "DIR *.LZH");
    EXPECT_EQ(runs[4].line, "TYPE ASPMSG.HLP");
    EXPECT_EQ(runs[4].dir, (fs::canonical(ws.work()) / dir).string());
  }
}

}  // namespace
