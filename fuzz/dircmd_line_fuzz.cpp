// The interpreter's command line and its file arguments: the line parser, the words of a
// stage, masks, and the selection of directory entries on a small tree in a temporary
// directory; then the line is carried out there, redirections, pipes and switches and all,
// in a sandbox where nothing else can be reached. The input is cut at the first NUL byte
// into a command line and a name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/fixture.h"
#include "fuzz/sandbox.h"
#include "interpreter/line.h"
#include "interpreter/run.h"
#include "interpreter/select.h"
#include "interpreter/wildcard.h"

using fuzz::Check;

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Outside double quotes, a stage holds no pipe and no redirection.
bool NoUnquotedOperator(std::string_view text) {
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '|' || c == '<' || c == '>')) return false;
  }
  return true;
}

void CheckLine(std::string_view line) {
  const dircmd::ParsedLine parsed = dircmd::ParseLine(line);
  if (!parsed.error.empty()) {
    Check(parsed.error == "Syntax error", "a line that cannot run is a syntax error");
    return;
  }
  for (const dircmd::Stage& stage : parsed.stages) {
    Check(stage.text.find_first_not_of(" \t") != std::string::npos, "no stage is blank");
    Check(NoUnquotedOperator(stage.text), "operators are taken out of a stage");
    for (const dircmd::Redirect& r : stage.redirects) {
      Check(!r.target.empty(), "a redirection has a target");
      Check(r.target.find('"') == std::string::npos, "quotes are taken from a target");
    }
    for (const dircmd::Word& word : dircmd::SplitWords(stage.text)) {
      Check(!word.text.empty() || word.quoted, "only a quoted word can be empty");
      Check(word.text.find('"') == std::string::npos, "quotes are taken from a word");
    }
    std::string command, rest;
    dircmd::SplitCommand(stage.text, command, rest);
    Check(command.find('"') == std::string::npos, "quotes are taken from the command word");
    Check(rest.size() <= stage.text.size(), "the rest is part of the stage");
  }
}

void CheckMask(std::string_view mask, std::string_view name) {
  const bool matches = dircmd::MatchMask(mask, name);
  Check(dircmd::MatchMask(Upper(mask), name) == matches, "a mask does not depend on case");
  Check(dircmd::MatchMask(mask, Upper(name)) == matches, "a name does not depend on case");
  Check(dircmd::MatchMask(name, name) || dircmd::HasWildcards(name),
        "a name without wildcards matches itself");
  Check(dircmd::MatchMask("*", name) && dircmd::MatchMask("*.*", name), "* matches every name");
  const std::string target = dircmd::ApplyMask(mask, name);
  if (!dircmd::HasWildcards(mask) && mask.find('.') == std::string_view::npos) {
    Check(target == mask, "a target without wildcards is the target");
  }
  if (!name.empty() && name.back() != '.') {
    Check(dircmd::ApplyMask("*.*", name) == name, "*.* as target keeps the name");
  }
}

void CheckSelect(std::string_view arg) {
  for (bool filesOnly : {false, true}) {
    dircmd::Selection selection;
    const dircmd::SelectFailure failure = dircmd::Select(arg, filesOnly, selection);
    if (failure != dircmd::SelectFailure::None) {
      Check(selection.entries.empty(), "a failed selection selects nothing");
      continue;
    }
    // Each entry carries its own type, so names and types cannot come apart.
    const std::vector<dircmd::DirEntry>& entries = selection.entries;
    const auto byName = [](const dircmd::DirEntry& a, const dircmd::DirEntry& b) {
      return dircmd::ListingOrder(a.name, b.name);
    };
    const auto sameName = [](const dircmd::DirEntry& a, const dircmd::DirEntry& b) {
      return a.name == b.name;
    };
    Check(std::is_sorted(entries.begin(), entries.end(), byName), "names come in listing order");
    Check(std::adjacent_find(entries.begin(), entries.end(), sameName) == entries.end(),
          "no name is selected twice");
    // Elsewhere (/proc, /tmp) entries come and go while we look.
    const bool inTree = fuzz::InScratch(selection.dir);
    for (const dircmd::DirEntry& entry : entries) {
      const std::string& name = entry.name;
      Check(name != "." && name != "..", "the directory's own entries are never selected");
      struct stat st {};
      Check(!inTree || lstat(dircmd::JoinPath(selection.dir, name).c_str(), &st) == 0,
            "a selected name is in the directory");
    }
    if (!selection.wildcard) Check(entries.size() == 1, "a name selects one entry");
    // The mask is what follows the last separator (all of a directory's entries: `*`).
    const std::string_view mask = arg.substr(arg.find_last_of("\\/:") + 1);
    if (selection.wildcard && !dircmd::IsHiddenName(mask)) {
      for (const dircmd::DirEntry& entry : entries) {
        Check(!dircmd::IsHiddenName(entry.name), "a hidden file only by a mask with a dot");
      }
    }
  }
}

// The descriptors open now: a command leaves none behind.
std::vector<int> OpenDescriptors() {
  std::vector<int> open;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
  }
  return open;
}

void CheckRun(std::string_view line) {
  const std::vector<int> before = OpenDescriptors();
  const int status = dircmd::RunLine(line);
  Check(OpenDescriptors() == before, "a command line leaves no descriptor open");
  if (!dircmd::ParseLine(line).error.empty()) {
    Check(status != 0, "a line that cannot run fails");
  }
}

}  // namespace

// The leak check reads /proc, which the sandbox has not: it would fail at every run. A proc of
// this namespace would lead out of the sandbox (/proc/1/root), so leaks go unchecked there.
extern "C" int __lsan_is_turned_off() {
  return fuzz::InSandbox() ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::EnterSandbox(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool made = [] {
    fuzz::MakeFixtureTree();
    // A drive that is not ready fails at once, as under the program, instead of asking.
    const int channel = open("/dev/null", O_WRONLY | O_CLOEXEC);
    setenv("DIRMGR_CHANNEL", std::to_string(channel).c_str(), 1);
    return true;
  }();
  (void)made;
  // Every line starts in the tree as the fixture makes it (CD moves this process).
  if (fuzz::InSandbox()) fuzz::FreshFixtureTree();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view line = input.substr(0, cut);
  const std::string_view name = cut == std::string_view::npos ? "" : input.substr(cut + 1);

  CheckLine(line);
  const std::vector<dircmd::Word> words = dircmd::SplitWords(line);
  CheckMask(words.empty() ? std::string_view(line) : std::string_view(words[0].text), name);
  // A few arguments are enough: each reads a directory.
  for (std::size_t i = 0; i < words.size() && i < 4; ++i) CheckSelect(words[i].text);
  // Only where nothing but the tree can be reached.
  if (fuzz::InSandbox()) CheckRun(line);
  return 0;
}
