#include "interpreter/commands.h"

#include "host/dospath.h"
#include "interpreter/output.h"

namespace dircmd {

bool gExitRequested = false;

const std::vector<const Command*>& AllCommands() {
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
