/*
 * Checks how a command line is taken apart: into pipeline stages with their redirections, into
 * words, and into a command with the rest of its text. The first two results are structures, so
 * Show and ShowWords flatten them into one string and a table row can hold the whole expected
 * outcome. The command split fills two strings, which are compared directly. A failing row prints
 * its input and the rows after it still run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/line.h"

namespace {

using dircmd::ParsedLine;
using dircmd::Redirect;

// A parsed line in one string: each stage's text in brackets, its redirections after it,
// the stages joined by " | ", or the error.
std::string Show(const ParsedLine& p) {
  // An error wins over the stages, so a rejected line shows nothing of what was parsed before the
  // fault.
  if (!p.error.empty()) return "error: " + p.error;
  std::string out;
  for (const dircmd::Stage& s : p.stages) {
    if (!out.empty()) out += " | ";
    out += "[" + s.text + "]";
    for (const Redirect& r : s.redirects) {
      out += r.kind == Redirect::Input ? " <" : r.kind == Redirect::Append ? " >>" : " >";
      out += r.target;
    }
  }
  return out;
}

TEST(ParseLine, Table) {
  // Blanks around a removed redirection stay: "DIR >a >b" leaves DIR and two blanks. A blank is
  // added just where text follows a target directly, as in "SORT<a>b". An empty line has no stages
  // and is no error, but an empty stage beside a bar is one.
  struct Case {
    const char* line;
    const char* parsed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"DIR", "[DIR]"},
      {"DIR /W > list.txt", "[DIR /W ] >list.txt"},
      {"ECHO hi >> log", "[ECHO hi ] >>log"},
      {"DIR>>x", "[DIR] >>x"},
      {"TYPE<in.txt", "[TYPE] <in.txt"},
      {"TYPE a>b c", "[TYPE a c] >b"},
      {"SORT<a>b", "[SORT ] <a >b"},  // what follows a target is a word of its own
      {"DIR >a >b", "[DIR  ] >a >b"},
      {"DIR > \"my file.txt\"", "[DIR ] >my file.txt"},
      {"DIR > my\" \"file", "[DIR ] >my file"},
      {"ECHO \"a|b>c\"", "[ECHO \"a|b>c\"]"},  // nothing counts inside quotes
      {"DIR | MORE", "[DIR ] | [ MORE]"},
      {"A|B|C", "[A] | [B] | [C]"},
      {"TYPE x|SORT>y", "[TYPE x] | [SORT] >y"},
      {"DIR |", "error: Syntax error"},
      {"| MORE", "error: Syntax error"},
      {"DIR || MORE", "error: Syntax error"},
      {"DIR >", "error: Syntax error"},
      {"DIR > |MORE", "error: Syntax error"},
      {"DIR > \"\"", "error: Syntax error"},
      {"DIR > \"unclosed", "error: Syntax error"},
      {"ECHO \"unclosed", "error: Syntax error"},
      {"> out", "error: Syntax error"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(dircmd::ParseLine(c.line)), c.parsed) << c.line;
}

std::string ShowWords(std::string_view text) {
  std::string out;
  for (const dircmd::Word& w : dircmd::SplitWords(text)) {
    if (!out.empty()) out += ' ';
    out += "<" + w.text + ">@" + std::to_string(w.begin) + "-" + std::to_string(w.end);
    // Unlike begin and end, which count in the input with its quotes, quotedEnd counts in the
    // word's own text. For x"y z"w the word spans 0-7, and the quoted part ends after "xy z", at
    // 4. A quote left open gives 0.
    if (w.quoted) out += "q" + std::to_string(w.quotedEnd);
  }
  return out;
}

TEST(SplitWords, Table) {
  struct Case {
    const char* text;
    const char* words;
  } cases[] = {
      {"", ""},
      {" \t ", ""},
      {"a  b", "<a>@0-1 <b>@3-4"},
      {"\ta\tb ", "<a>@1-2 <b>@3-4"},
      {"\"a b\" c", "<a b>@0-5q3 <c>@6-7"},
      {"x\"y z\"w", "<xy zw>@0-7q4"},
      {"\"\"", "<>@0-2q0"},
      {"\"open end", "<open end>@0-9q0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowWords(c.text), c.words) << c.text;
}

TEST(SplitCommand, Table) {
  struct Case {
    const char* text;
    const char* word;
    const char* rest;
  } cases[] = {
      {"DIR/W", "DIR", "/W"},
      {"CD..", "CD", ".."},
      {"ECHO.", "ECHO", "."},
      {"cd\\tmp", "cd", "\\tmp"},
      {"DIR.TXT", "DIR", ".TXT"},
      {"  dir  /w", "dir", "  /w"},
      {"\"my prog\" arg", "my prog", " arg"},
      {"FOO.EXE /x", "FOO.EXE", " /x"},  // not a built-in: the word is whole
      {"/W", "/W", ""},
      {"ECHO", "ECHO", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The old values prove that both strings are overwritten, even for an empty text.
    std::string word = "old", rest = "old";
    dircmd::SplitCommand(c.text, word, rest);
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

}  // namespace
