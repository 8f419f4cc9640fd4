/*
 * Shows a line of text, or switches and reports the shared gEchoOn flag. One leading dot or blank
 * is dropped as the separator before the rest is compared or printed.
 */
#include "host/dospath.h"
#include "interpreter/commands.h"
#include "interpreter/output.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Shows a line of text.\n"
    "\n"
    "ECHO text\n"
    "ECHO.      shows an empty line\n"
    "ECHO OFF   stops showing the prompt; ECHO ON shows it again\n"
    "ECHO       says which of the two is in force";

int Echo(const Invocation& inv) {
  std::string_view text = inv.rawArgs;
  if (text.find_first_not_of(" \t") == std::string_view::npos) {
    Out().line(gEchoOn ? "ECHO is on" : "ECHO is off");
    return 0;
  }
  const bool dotted = text.front() == '.';  // "ECHO.OFF" shows OFF
  if (dotted || text.front() == ' ' || text.front() == '\t') text.remove_prefix(1);
  // Trailing blanks are cut for the comparison alone; the printed text keeps them. For "." nothing
  // is left, npos + 1 gives 0, and an empty line comes out.
  std::string_view word = text.substr(0, text.find_last_not_of(" \t") + 1);
  if (!dotted && (host::EqualsNoCase(word, "ON") || host::EqualsNoCase(word, "OFF"))) {
    gEchoOn = host::EqualsNoCase(word, "ON");
    return 0;
  }
  Out().line(text);
  return 0;
}

}  // namespace

const Command kEcho{"ECHO", nullptr, "", kHelp, Echo};

}  // namespace dircmd
