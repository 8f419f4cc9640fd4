#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dircmd {

struct Redirect {
  enum Kind { Input, Output, Append } kind = Output;
  std::string target;  // as typed, quotes removed
};

// One command of a pipeline: its text without the redirections, and the redirections.
struct Stage {
  std::string text;
  std::vector<Redirect> redirects;
};

struct ParsedLine {
  std::vector<Stage> stages;  // empty for a blank line
  std::string error;          // the message for a line that cannot be run
};

// Splits a line at `|` and takes out `<`, `>` and `>>` with their targets; none of these
// count inside double quotes.
ParsedLine ParseLine(std::string_view line);

struct Word {
  std::string text;
  bool quoted = false;
  size_t quotedEnd = 0;       // in `text`: where its last quoted part ends
  size_t begin = 0, end = 0;  // where the word stands in the split text
};

// Blank-separated words; double quotes group blanks into a word and are removed.
std::vector<Word> SplitWords(std::string_view text);

// The command word of a stage and the rest of its text. The word ends at a blank, or where
// a built-in name is followed by `/`, `\` or `.` ("DIR/W", "CD..", "ECHO.").
void SplitCommand(std::string_view text, std::string& word, std::string& rest);

}  // namespace dircmd
