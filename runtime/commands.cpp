#include "runtime/commands.h"

#include <memory>
#include <string_view>

#include "host/launch.h"
#include "runtime/doserrors.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

constexpr std::size_t kMaxArgument = 255;

// A text the operating system would take only in part: longer than it accepts, or with a
// zero byte, where the string it is handed ends. Running what is left of a command line
// does something else than what was asked (a mask cut to a shorter one deletes more).
bool DoesNotFit(const Text& text) {
  return text.size() > kMaxArgument || text.find('\0') != Text::npos;
}
// The directory services answer with the error they met, or with nothing when they did what
// was asked.
bool Failed(const std::optional<host::DosError>& error) {
  return error.has_value();
}

std::optional<std::string> FindComspec(const std::vector<std::string>& environment) {
  constexpr std::string_view kPrefix = "COMSPEC=";
  for (const std::string& entry : environment) {
    if (std::string_view(entry).substr(0, kPrefix.size()) != kPrefix) continue;
    std::size_t start = kPrefix.size();
    while (start < entry.size() && entry[start] == ' ') ++start;
    return entry.substr(start);
  }
  return std::nullopt;
}

}  // namespace

// The interpreter gets the command tail as arguments: "/C" and the text, or none at all
// for an empty text (an interactive interpreter).
void Commands::RunCommand(const Text& command) {
  lastExitStatus_.reset();
  interrupted_ = false;
  // Refused like an argument out of range: nothing is prepared and nothing runs.
  if (DoesNotFit(command)) rt_.trap.Raise(err::IllegalFunctionCall);
  const Text& text = command;
  const std::optional<std::string> interpreter = FindComspec(rt_.dos().environment());
  if (!interpreter) rt_.trap.Raise(err::IllegalFunctionCall);

  host::LaunchRequest request;
  request.program = *interpreter;
  if (!text.empty()) request.args = {"/C", text};

  host::LaunchOutcome outcome;
  {
    const std::unique_ptr<host::TerminalOutput> screen = OpenCommandScreen(rt_);
    outcome = host::RunOnTerminal(request, rt_.keyboard(), *screen);
  }
  if (outcome.halted) {
    interrupted_ = true;
    throw PlaceJump{kHalt};
  }
  if (!outcome.launchError) lastExitStatus_ = outcome.exitStatus;
  if (outcome.criticalCode) rt_.trap.Raise(ErrorNumberFor({*outcome.criticalCode, true}));
  if (outcome.launchError) rt_.trap.Raise(ErrorNumberFor(*outcome.launchError));
}

// A path that does not fit fails as the service would, with the operation's own number.
void Commands::ChangeDirectory(const Text& path) {
  if (DoesNotFit(path) || Failed(rt_.dos().changeDirectory(path)))
    rt_.trap.Raise(err::PathNotFound);
}

void Commands::MakeDirectory(const Text& path) {
  if (DoesNotFit(path) || Failed(rt_.dos().makeDirectory(path))) {
    rt_.trap.Raise(err::IllegalFunctionCall);
  }
}

void Commands::RemoveDirectory(const Text& path) {
  if (DoesNotFit(path) || Failed(rt_.dos().removeDirectory(path)))
    rt_.trap.Raise(err::PathFileAccess);
}

bool Commands::FlushToDisk(const Text& path) {
  return !DoesNotFit(path) && !Failed(rt_.dos().flushFileSystem(path));
}

bool Commands::NamesDevice(const Text& path) {
  return rt_.dos().namesDevice(path);
}

}  // namespace rt
