// Names on the line: quoted names take switches, unquoted blanks join into paths that exist.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using namespace testsupport;

// The program writes "DIR " D "/W" and "TYPE " D "\" F "|MORE" with the directory answer as
// typed: blanks in it are not quoted, and a quote it cannot type.
TEST_F(DircmdTest, QuotedNamesTakeSwitchesAndUnquotedBlanksJoinIntoExistingPaths) {
  MakeDir("DOCS");
  Write("DOCS/a.txt", "a");
  MakeDir("My Files");
  Write("My Files/notes.txt", "notes");
  Write("My Files/b.lzh", "b");
  Write("one.txt", "1");
  Write("two.txt", "2");
  Write("one.txt two.txt", "joined");
  struct Case {
    std::string line;
    int status;
    std::vector<std::string> names;  // DIR /W
    std::string out;                 // else: in the output
    std::string err;                 // in the messages
  } cases[] = {
      {"DIR \"DOCS\"/W", 0, {"a.txt"}, "", ""},
      {"DIR \"My Files\"/W", 0, {"b.lzh", "notes.txt"}, "", ""},
      {"DIR \"My Files\"\\*.TXT/W", 0, {"notes.txt"}, "", ""},
      {"DIR \"My Files/W\"", 1, {}, "", "File not found"},  // inside the quotes: a name
      {"DIR My Files\\*/W", 0, {"b.lzh", "notes.txt"}, "", ""},
      {"DIR My Files/W", 0, {"b.lzh", "notes.txt"}, "", ""},
      {"DIR my files\\*.LZH", 0, {}, " b.lzh\n", ""},
      {"DIR My  Files/W", 1, {}, "", "Too many parameters - Files"},  // not the name's blanks
      {"DIR No Such/W", 1, {}, "", "Too many parameters - Such"},
      {"DIR My Files\\Deeper\\*/W", 1, {}, "", "Too many parameters - Files\\Deeper\\*"},
      {"DIR My Files\\no such.txt", 1, {}, "", "Too many parameters - Files\\no"},
      {"DIR My /W Files", 1, {}, "", "Too many parameters - Files"},
      {"TYPE My Files\\notes.txt", 0, {}, "notes", ""},
      {"TYPE My Files\\*.TXT", 0, {}, "notes", ""},
      {"TYPE one.txt two.txt", 0, {}, "12", ""},  // each word names a file: taken one by one
      {"TYPE one.txt no such", 1, {}, "1", "File not found - no"},
      {"TREE My Files /A", 0, {}, "No subfolders exist", ""},
      {"COPY My Files\\notes.txt DOCS", 1, {}, "", "Too many parameters - DOCS"},
      {"REN My Files\\b.lzh c.lzh", 1, {}, "", "Too many parameters - c.lzh"},
      {"MD Not There", 1, {}, "", "Too many parameters - There"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.out << r.err;
    if (!c.names.empty()) {
      EXPECT_EQ(WideNames(r.out), c.names) << c.line << "\n" << r.out;
    }
    if (!c.out.empty()) {
      EXPECT_THAT(r.out, HasSubstr(c.out)) << c.line << r.out;
    }
    if (!c.err.empty()) {
      EXPECT_THAT(r.err, HasSubstr(c.err)) << c.line << r.err;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.line;
    }
  }
  // The commands that change files take the joined path too, and only that one.
  EXPECT_EQ(Run("MD My Files\\New One").status, 1);  // the blank of the last name: no
  EXPECT_EQ(Run("MD My Files\\New").status, 0);
  EXPECT_TRUE(fs::is_directory(P("My Files/New")));
  EXPECT_EQ(Run("RD My Files\\New").status, 0);
  EXPECT_FALSE(Exists("My Files/New"));
  EXPECT_EQ(Run("DEL My Files\\*.LZH").status, 0);
  EXPECT_FALSE(Exists("My Files/b.lzh"));
  EXPECT_TRUE(Exists("My Files/notes.txt"));
  // CD acts on the prompt's own process.
  PtyResult cd = RunPty({}, {"CD My Files\r", "EXIT\r"});
  EXPECT_THAT(cd.screen, HasSubstr(DosDir() + "\\My Files>"));
}

}  // namespace
