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
  bool has(char letter) const { return switches.find(letter) != std::string::npos; }
};

// A built-in command: its names, the switch letters it knows, its help and its body. The
// body returns the exit status: 0 when it did what it was asked, 1 otherwise.
struct Command {
  const char* name;
  const char* alias;  // or nullptr
  const char* switches;
  const char* help;
  int (*run)(const Invocation&);
};

extern const Command kCd, kCls, kCopy, kDel, kDir, kEcho, kExit, kMd, kMore, kRd, kRen, kTree,
    kType, kVer;

// Between `least` and `most` arguments; otherwise "Required parameter missing" or
// "Too many parameters - " and the first one too many.
bool ArgumentCount(const Invocation& inv, size_t least, size_t most);

const Command* FindCommand(std::string_view word);  // without regard to case
const std::vector<const Command*>& AllCommands();

// Set by EXIT; the interactive prompt ends when it sees it.
extern bool gExitRequested;

}  // namespace dircmd
