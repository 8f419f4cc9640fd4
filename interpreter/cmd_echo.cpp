#include "host/dospath.h"
#include "interpreter/commands.h"
#include "interpreter/output.h"

namespace dircmd {
namespace {

const char kHelp[] =
    "Shows a line of text.\n"
    "\n"
    "ECHO text\n"
    "ECHO.      shows an empty line";

int Echo(const Invocation& inv) {
  std::string_view text = inv.rawArgs;
  if (!text.empty() && (text.front() == '.' || text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  } else if (text.find_first_not_of(" \t") == std::string_view::npos) {
    Out().line("ECHO is on");
    return 0;
  }
  if (host::EqualsNoCase(text, "ON") || host::EqualsNoCase(text, "OFF")) return 0;
  Out().line(text);
  return 0;
}

}  // namespace

const Command kEcho{"ECHO", nullptr, "", kHelp, Echo};

}  // namespace dircmd
