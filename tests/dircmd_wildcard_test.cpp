#include <gtest/gtest.h>

#include <string>

#include "interpreter/wildcard.h"

namespace {

using dircmd::ApplyMask;
using dircmd::HasWildcards;
using dircmd::MatchMask;

TEST(MatchMask, Table) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      // every name
      {"*", "", true},
      {"*", "anything.at.all", true},
      {"*.*", "noext", true},
      {"*.*", ".hidden", true},
      // case and extensions
      {"*.TXT", "a.txt", true},
      {"*.txt", "A.TXT", true},
      {"*.TXT", "a.txt.bak", false},
      {"*.TXT", "txt", false},
      {"*.tar.gz", "x.TAR.GZ", true},
      {"a.*", "a.", true},
      // NAME.* also finds NAME without an extension
      {"README.*", "README", true},
      {"README.*", "readme.md", true},
      {"README.*", "READMEX", false},
      // NAME. finds only names without a dot
      {"*.", "noext", true},
      {"*.", "has.ext", false},
      {"A*.", "abc", true},
      {"A*.", "bcd", false},
      // ? is one character
      {"A?C", "abc", true},
      {"A?C", "ac", false},
      {"A?C", "abbc", false},
      {"?", "\xc3\xa9", true},  // one UTF-8 character of two bytes
      {"??", "\xc3\xa9", false},
      {"?", "\xe9", true},              // a lone byte that is no UTF-8
      {"?x", "\xc3x", true},            // a cut sequence counts by its byte
      {"?", "\xf0\x9f\x98\x80", true},  // four bytes
      // * backtracks
      {"*a*", "BANANA", true},
      {"*x*", "banana", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},
      {"*ab", "aab", true},
      {"**", "x", true},
      // other characters stand for themselves
      {"[a]", "[a]", true},
      {"[a]", "a", false},
      {"*~", "x~", true},
      {"a b", "A B", true},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchMask(c.mask, c.name), c.matches)
        << "mask \"" << c.mask << "\" name \"" << c.name << "\"";
  }
}

TEST(MaskSelects, HiddenFilesOnlyByAMaskThatBeginsWithADot) {
  struct Case {
    const char* mask;
    const char* name;
    bool selects;
  } cases[] = {
      {"*", ".bashrc", false},
      {"*.*", ".profile", false},
      {"*.txt", ".hidden.txt", false},
      {"?bashrc", ".bashrc", false},
      {"*rc", ".bashrc", false},
      {".*", ".bashrc", true},
      {".b*", ".bashrc", true},
      {".*.txt", ".hidden.txt", true},
      {".BASHRC", ".bashrc", true},  // in any case, as every mask
      {".*", "a.txt", false},
      {"*", "a.txt", true},
      {"*.*", "a", true},
      {"*.txt", "a.b.txt", true},
      {"*", "a.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dircmd::MaskSelects(c.mask, c.name), c.selects) << c.mask << " on " << c.name;
  }
}

TEST(HasWildcards, Table) {
  struct Case {
    const char* text;
    bool wild;
  } cases[] = {
      {"a*", true}, {"?", true},    {"*.*", true},  {"abc", false},
      {"", false},  {"a.b", false}, {"[x]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasWildcards(c.text), c.wild) << c.text;
}

TEST(ApplyMask, Table) {
  struct Case {
    const char* mask;
    const char* name;
    const char* target;
  } cases[] = {
      {"*.BAK", "report.txt", "report.BAK"},
      {"*.BAK", "noext", "noext.BAK"},
      {"*.*", "archive.tar.gz", "archive.tar.gz"},  // the extension is after the last dot
      {"*.", "a.txt", "a"},
      {"?????1.*", "file.txt", "file1.txt"},  // ? past the source's end takes nothing
      {"x?z.*", "abc.d", "xbz.d"},            // a plain character takes a source's place
      {"*.?", "a.bc", "a.b"},
      {"A*", "report.txt", "Aeport.txt"},  // no dot in the mask: the whole name is one part
      {"NEW", "old.txt", "NEW"},
      {"NEW.*", "old", "NEW"},
      {"?.txt", "\xc3\xa9t\xc3\xa9.md", "\xc3\xa9.txt"},  // ? takes a whole character
      {"*", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyMask(c.mask, c.name), c.target) << c.mask << " on " << c.name;
  }
}

}  // namespace
