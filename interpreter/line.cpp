/*
 * Cuts a typed line into what a command runs on. ParseLine makes the pipeline stages; a stage's
 * text can then go through SplitCommand for its command word and SplitWords for its arguments.
 * Quotes stay in the stage text, since both later steps need them to see which blanks count, and
 * go only when a word is made.
 */
#include "interpreter/line.h"

#include "interpreter/commands.h"

namespace dircmd {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

ParsedLine ParseLine(std::string_view line) {
  ParsedLine result;
  Stage stage;
  bool inQuotes = false;
  bool sawPipe = false;
  auto blank = [](const Stage& s) { return s.text.find_first_not_of(" \t") == std::string::npos; };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      inQuotes = !inQuotes;
      stage.text += c;
    } else if (inQuotes) {
      stage.text += c;
    } else if (c == '|') {
      if (blank(stage)) {
        result.error = "Syntax error";
        return result;
      }
      result.stages.push_back(std::move(stage));
      // A moved-from Stage has unspecified contents, so the next one starts fresh.
      stage = Stage{};
      sawPipe = true;
    } else if (c == '<' || c == '>') {
      Redirect r;
      r.kind = c == '<' ? Redirect::Input : Redirect::Output;
      if (c == '>' && i + 1 < line.size() && line[i + 1] == '>') {
        r.kind = Redirect::Append;
        ++i;
      }
      ++i;
      while (i < line.size() && IsBlank(line[i])) ++i;
      bool quoted = false;
      while (i < line.size()) {
        char t = line[i];
        if (t == '"') {
          quoted = !quoted;
        } else if (!quoted && (IsBlank(t) || t == '|' || t == '<' || t == '>')) {
          break;
        } else {
          r.target += t;
        }
        ++i;
      }
      if (quoted) {
        result.error = "Syntax error";
        return result;
      }
      // i stands just past the target; stepping back lets the loop's ++i land there again, so in
      // "DIR >a|MORE" the | at 6 still splits the stages.
      --i;
      if (r.target.empty()) {
        result.error = "Syntax error";
        return result;
      }
      stage.redirects.push_back(std::move(r));
      // "DIR>x/W": what follows the target is a separate word
      if (i + 1 < line.size() && !IsBlank(line[i + 1])) stage.text += ' ';
    } else {
      stage.text += c;
    }
  }
  if (inQuotes) {
    result.error = "Syntax error";
    return result;
  }
  if (blank(stage)) {
    // A wholly blank line gives no stages and no error, while "DIR |" and ">x" are errors. Stages
    // found before an error stay in the result, so `error` has to be looked at first.
    if (sawPipe || !stage.redirects.empty()) result.error = "Syntax error";
    return result;
  }
  result.stages.push_back(std::move(stage));
  return result;
}

std::vector<Word> SplitWords(std::string_view text) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    Word w;
    w.begin = i;
    bool inQuotes = false;
    while (i < text.size() && (inQuotes || !IsBlank(text[i]))) {
      if (text[i] == '"') {
        inQuotes = !inQuotes;
        w.quoted = true;
        // For "My Files"/W the text becomes My Files/W and this ends at 8, which tells the quoted
        // part from the switch behind it.
        w.quotedEnd = w.text.size();
      } else {
        w.text += text[i];
      }
      ++i;
    }
    w.end = i;
    words.push_back(std::move(w));
  }
  return words;
}

void SplitCommand(std::string_view text, std::string& word, std::string& rest) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  size_t end = start;
  bool inQuotes = false;
  while (end < text.size() && (inQuotes || !IsBlank(text[end]))) {
    if (text[end] == '"') inQuotes = !inQuotes;
    ++end;
  }
  std::string_view first = text.substr(start, end - start);
  size_t glue = first.find_first_of("/\\.");
  // The whole word is looked up before the part in front of the sign: "CD.." is no command but CD
  // is, so the cut at 2 leaves ".." for the rest.
  if (glue != std::string_view::npos && glue > 0 && FindCommand(first) == nullptr &&
      FindCommand(first.substr(0, glue)) != nullptr) {
    end = start + glue;
  }
  word.clear();
  for (char c : text.substr(start, end - start)) {
    if (c != '"') word += c;
  }
  rest.assign(text.substr(end));
}

}  // namespace dircmd
