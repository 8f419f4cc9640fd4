/*
 * Holds the table of built-in commands and the helpers that work on a parsed command line.
 * FindCommand maps a word to its entry by name or alias, JoinPathWords may turn several arguments
 * into one path, and ArgumentCount checks how many there are. Joining has to come before the
 * count, or a path with blanks would be refused as too many parameters.
 */
#include "interpreter/commands.h"

#include "host/base/host_path.h"
#include "host/dospath.h"
#include "interpreter/output.h"
#include "interpreter/wildcard.h"

namespace dircmd {

bool gExitRequested = false;
bool gEchoOn = true;

namespace {

// A drive without a disk is no error here: it names nothing.
bool NamesSomething(std::string_view path) {
  host::DosPath p = host::Resolve(path);
  return p.error == host::DosPathError::None && p.exists;
}

bool NamesPlaceFor(std::string_view path) {
  if (NamesSomething(path)) return true;
  // For "My Files\*" cut is 8: "*" has no blank, and "My Files\" is looked up as the directory.
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return false;
  if (path.substr(cut + 1).find_first_of(" \t") != std::string_view::npos) return false;
  host::DosPath dir = host::Resolve(path.substr(0, cut + 1));
  return dir.error == host::DosPathError::None && dir.exists && base::IsDirectory(dir.hostPath);
}

}  // namespace

void JoinPathWords(Joining joining, Invocation& inv) {
  if (joining == Joining::Never || inv.args.size() < 2 || inv.joined.empty()) return;
  if (joining == Joining::EachPath) {
    bool allName = true;
    for (const std::string& arg : inv.args) {
      // One word that names nothing is enough to try the joined path; masks count as names.
      if (!HasWildcards(arg) && !NamesSomething(arg)) allName = false;
    }
    if (allName) return;
  }
  if (NamesPlaceFor(inv.joined)) inv.args.assign(1, inv.joined);
}

const std::vector<const Command*>& AllCommands() {
  // A command left out of this table is never found by FindCommand.
  static const std::vector<const Command*> table = {&kCd,   &kCls,  &kCopy, &kDel,  &kDir,
                                                    &kEcho, &kExit, &kMd,   &kMore, &kRd,
                                                    &kRen,  &kTree, &kType, &kVer};
  return table;
}

bool ArgumentCount(const Invocation& inv, size_t least, size_t most) {
  if (inv.args.size() < least) {
    Message("Required parameter missing");
    return false;
  }
  if (inv.args.size() > most) {
    Message("Too many parameters - " + inv.args[most]);
    return false;
  }
  return true;
}

const Command* FindCommand(std::string_view word) {
  for (const Command* c : AllCommands()) {
    if (host::EqualsNoCase(word, c->name)) return c;
    if (c->alias != nullptr && host::EqualsNoCase(word, c->alias)) return c;
  }
  return nullptr;
}

}  // namespace dircmd
