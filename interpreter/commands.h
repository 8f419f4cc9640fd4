#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dircmd {

// One command as the line gave it.
struct Invocation {
  std::string rawArgs;            // the text after the command word, redirections removed
  std::vector<std::string> args;  // the arguments without switches, quotes removed
  std::string switches;           // the letters of the /X switches given, upper case
  // The arguments with the blanks that stood between them, when each came from a word of
  // its own, unquoted, one after the other; else empty.
  std::string joined;
  bool has(char letter) const { return switches.find(letter) != std::string::npos; }
};

// Whether the words of a command's line may be one path with blanks in it, written without
// quotes (see JoinPathWords).
enum class Joining {
  Never,
  OnePath,   // the command takes one path
  EachPath,  // it takes several: joined only when a word names nothing on its own
};

// A built-in command: its names, the switch letters it knows, its help and its body. The
// body returns the exit status: 0 when it did what it was asked, 1 otherwise.
struct Command {
  const char* name;
  const char* alias;  // or nullptr
  const char* switches;
  const char* help;
  int (*run)(const Invocation&);
  Joining joining = Joining::Never;
};

extern const Command kCd, kCls, kCopy, kDel, kDir, kEcho, kExit, kMd, kMore, kRd, kRen, kTree,
    kType, kVer;

// Between `least` and `most` arguments; otherwise "Required parameter missing" or
// "Too many parameters - " and the first one too many.
bool ArgumentCount(const Invocation& inv, size_t least, size_t most);

// The program that starts us cannot quote a directory answer such as My Files, so a
// command that takes paths gets "DIR My Files\*/W". When its words are more than it takes
// but joined by their blanks they name an existing path, or an existing directory and a
// last name without blanks (a file or mask in it), they are that one path. Otherwise they
// stay as they are.
void JoinPathWords(Joining joining, Invocation& inv);

const Command* FindCommand(std::string_view word);  // without regard to case
const std::vector<const Command*>& AllCommands();

// Set by EXIT; the interactive prompt ends when it sees it.
extern bool gExitRequested;
// ECHO OFF and ECHO ON: whether the interactive prompt is shown.
extern bool gEchoOn;

}  // namespace dircmd
