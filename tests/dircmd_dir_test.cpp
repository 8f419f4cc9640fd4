// DIR: the listing, its wide form, the order of names and what a mask matches.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

TEST_F(DircmdTest, DirListsVolumeDirectoryEntriesAndTotals) {
  Write("small.txt", "12345");
  Write("big.dat", std::string(1234567, 'x'));
  const std::string longName = "a name that is much longer than eight dot three.document";
  Write(longName, "");
  MakeDir("Sub");
  Result r = Run("DIR");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(" Volume in drive C", 0), 0u) << r.out;
  EXPECT_THAT(r.out, HasSubstr(" Directory of " + DosDir() + "\n"));
  EXPECT_THAT(r.out, HasSubstr("1,234,567 big.dat\n"));
  EXPECT_THAT(r.out, HasSubstr("5 small.txt\n"));
  EXPECT_THAT(r.out, HasSubstr("<DIR>          Sub\n"));
  EXPECT_THAT(r.out, HasSubstr(" " + longName + "\n"));  // shown whole
  EXPECT_THAT(r.out, HasSubstr("3 File(s)      1,234,572 bytes\n"));
  EXPECT_THAT(r.out, HasSubstr("1 Dir(s)"));
  EXPECT_THAT(r.out, HasSubstr(" bytes free\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("\r"))) << "a pipe gets LF line ends";
}

TEST_F(DircmdTest, DirWideAndTheProgramsLines) {
  MakeDir("Tools");
  Write("Tools/one.lzh", "1");
  Write("Tools/two.LZH", "2");
  Write("Tools/three.txt", "3");
  Write("arc.lzh", "a");
  Write("other.txt", "o");
  struct Case {
    std::string line;
    std::vector<std::string> names;
  } cases[] = {
      {"DIR/W", {"arc.lzh", "other.txt", "[Tools]"}},
      {"DIR *.LZH", {}},  // the long form; checked below
      {"DIR TOOLS/W", {"one.lzh", "three.txt", "two.LZH"}},
      {"DIR TOOLS\\*.LZH/W", {"one.lzh", "two.LZH"}},
      {"DIR " + DosDir() + "\\tools\\T*/W", {"three.txt", "two.LZH"}},
      {"DIR TOOLS\\/W", {"one.lzh", "three.txt", "two.LZH"}},  // an empty mask
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, 0) << c.line << r.err;
    if (c.line == "DIR *.LZH") {
      EXPECT_THAT(r.out, HasSubstr(" arc.lzh\n"));
      EXPECT_THAT(r.out, Not(HasSubstr("other")));
      continue;
    }
    EXPECT_EQ(WideNames(r.out), c.names) << c.line << "\n" << r.out;
  }
  Result none = Run("DIR *.ARJ");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "File not found\n");
  Result nowhere = Run("DIR NOWHERE\\*.*/W");
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_THAT(nowhere.err, HasSubstr("Path not found"));
}

// A listing of some thousand names that differ in case only, in the bytes between the two
// alphabets, or after a long common start comes out in the order of the names without regard
// to case, then by bytes, in the wide and the long form alike.
TEST_F(DircmdTest, LargeMixedCaseListingsKeepTheirOrder) {
  const char* const stems[] = {"a", "A", "Report-2024-annual-", "REPORT-2024-annual-", "_", "`"};
  const std::string alphabet = "aAbBzZ09._-`~";
  std::set<std::string> unique;
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    std::string name = stems[(seed >> 16) % std::size(stems)];
    for (unsigned n = (seed >> 8) % 20; n > 0; --n) {
      seed = seed * 1103515245 + 12345;
      name += alphabet[(seed >> 16) % alphabet.size()];
    }
    unique.insert(name);
  }
  for (const std::string& name : unique) Write(name, "");
  std::vector<std::string> expected(unique.begin(), unique.end());
  auto upper = [](std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
  };
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
  EXPECT_EQ(WideNames(Run("DIR /W").out), expected);
  std::vector<std::string> longForm;
  std::istringstream lines(Run("DIR").out);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 37 && line[2] == '-' && line[5] == '-') longForm.push_back(line.substr(37));
  }
  EXPECT_EQ(longForm, expected);
}

TEST_F(DircmdTest, WildcardsMatchLongNamesWithoutRegardToCase) {
  for (const char* n : {"README", "readme.txt", "Notes.TXT", "a.b.txt", "data.tar.gz", "x1.c",
                        "x22.c", ".hidden"}) {
    Write(n, "");
  }
  struct Case {
    const char* mask;
    std::set<std::string> names;
  } cases[] = {
      {"*.*", {"README", "readme.txt", "Notes.TXT", "a.b.txt", "data.tar.gz", "x1.c", "x22.c"}},
      {".*", {".hidden"}},  // a hidden file only by a mask that begins with a dot
      {"*.TXT", {"readme.txt", "Notes.TXT", "a.b.txt"}},
      {"README.*", {"README", "readme.txt"}},
      {"*.", {"README"}},
      {"x?.c", {"x1.c"}},
      {"X*.C", {"x1.c", "x22.c"}},
      {"*.gz", {"data.tar.gz"}},
      {"*ME*", {"README", "readme.txt"}},
      {"n?tes.txt", {"Notes.TXT"}},
  };
  for (const Case& c : cases) {
    Result r = Run(std::string("DIR ") + c.mask + " /W");
    std::vector<std::string> got = WideNames(r.out);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.names) << c.mask << "\n" << r.out;
  }
}

}  // namespace
