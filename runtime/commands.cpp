#include "runtime/commands.h"

#include <memory>
#include <string_view>

#include "host/cp437.h"
#include "host/launch.h"
#include "runtime/command_screen.h"
#include "runtime/doserrors.h"
#include "runtime/runtime.h"

namespace rt {
namespace {

constexpr std::size_t kMaxArgument = 255;
constexpr std::string_view kTooLong = "longer than 255 characters or holding a zero byte";

// A command line or path as a user would read it.
std::string InWords(const Text& text) {
  return host::Cp437ToUtf8(text.substr(0, kMaxArgument));
}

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
  if (DoesNotFit(command)) {
    ErrorTrap::Concerning about(rt_.trap, "run " + InWords(command));
    rt_.trap.Raise(err::IllegalFunctionCall, kTooLong);
  }
  const Text& text = command;
  ErrorTrap::Concerning about(rt_.trap, "run " + InWords(text));
  const std::optional<std::string> interpreter = FindComspec(rt_.dos().environment());
  if (!interpreter)
    rt_.trap.Raise(err::IllegalFunctionCall, "COMSPEC names no command interpreter");

  host::LaunchRequest request;
  request.program = *interpreter;
  // The interpreter reads names in UTF-8; the line's letters are code page 437.
  if (!text.empty()) request.args = {"/C", host::Cp437TextToUtf8(text)};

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
  if (outcome.criticalCode) rt_.trap.Raise(host::DosError{*outcome.criticalCode, true});
  if (outcome.launchError) {
    ErrorTrap::Concerning launching(rt_.trap, "run the command interpreter " + *interpreter);
    rt_.trap.Raise(*outcome.launchError);
  }
}

// A path that does not fit fails as the service would, with the operation's own number.
void Commands::ChangeDirectory(const Text& path) {
  ErrorTrap::Concerning about(rt_.trap, "change to the directory " + InWords(path));
  if (DoesNotFit(path)) rt_.trap.Raise(err::PathNotFound, kTooLong);
  if (auto failed = rt_.dos().changeDirectory(path)) {
    rt_.trap.Raise(err::PathNotFound, MeaningOf(*failed));
  }
}

void Commands::MakeDirectory(const Text& path) {
  ErrorTrap::Concerning about(rt_.trap, "make the directory " + InWords(path));
  if (DoesNotFit(path)) rt_.trap.Raise(err::IllegalFunctionCall, kTooLong);
  if (auto failed = rt_.dos().makeDirectory(path)) {
    rt_.trap.Raise(err::IllegalFunctionCall, MeaningOf(*failed));
  }
}

void Commands::RemoveDirectory(const Text& path) {
  ErrorTrap::Concerning about(rt_.trap, "remove the directory " + InWords(path));
  if (DoesNotFit(path)) rt_.trap.Raise(err::PathFileAccess, kTooLong);
  if (auto failed = rt_.dos().removeDirectory(path)) {
    rt_.trap.Raise(err::PathFileAccess, MeaningOf(*failed));
  }
}

bool Commands::FlushToDisk(const Text& path) {
  return !DoesNotFit(path) && !Failed(rt_.dos().flushFileSystem(path));
}

bool Commands::NamesDevice(const Text& path) {
  return rt_.dos().namesDevice(path);
}

}  // namespace rt
