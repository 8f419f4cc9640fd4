// Key scripts: any text parses or is refused with a message; a parsed script written out
// again parses to the same steps; and fed to a keyboard it types every key in order, with
// each snapshot and break where the script has it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless/script.h"
#include "fuzz/check.h"
#include "host/cp437.h"
#include "host/keyboard.h"
#include "host/utf8.h"

using fuzz::Check;

namespace {

// The brace names of the keys that have no character, as the script writes them.
std::string ExtendedName(uint8_t scan) {
  switch (scan) {
    case host::scan::Left:
      return "LEFT";
    case host::scan::Right:
      return "RIGHT";
    case host::scan::Up:
      return "UP";
    case host::scan::Down:
      return "DOWN";
    case host::scan::Home:
      return "HOME";
    case host::scan::End:
      return "END";
    case host::scan::PgUp:
      return "PGUP";
    case host::scan::PgDn:
      return "PGDN";
    case host::scan::Ins:
      return "INS";
    case host::scan::Del:
      return "DEL";
    default:
      break;
  }
  Check(scan >= host::scan::F1 && scan < host::scan::F1 + 10, "an extended key has a name");
  return "F" + std::to_string(scan - host::scan::F1 + 1);
}

std::string Written(const std::vector<host::ScriptItem>& items) {
  std::string text;
  for (const host::ScriptItem& item : items) {
    switch (item.kind) {
      case host::ScriptItem::Kind::Snap:
        text += "{SNAP " + item.name + "}";
        break;
      case host::ScriptItem::Kind::Break:
        text += "{BREAK}";
        break;
      case host::ScriptItem::Kind::Keys:
        for (host::Key key : item.keys) {
          if (key.isExtended()) {
            text += "{" + ExtendedName(key.extended) + "}";
          } else if (key.code == 13) {
            text += "\n";
          } else if (key.code == '{') {
            text += "{{";
          } else {
            host::utf8::Append(text, host::Cp437ToUnicode(key.code));
          }
        }
        break;
    }
  }
  return text;
}

void AddKey(std::vector<host::ScriptItem>& steps, host::Key key) {
  if (steps.empty() || steps.back().kind != host::ScriptItem::Kind::Keys) steps.push_back({});
  steps.back().keys.push_back(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<std::vector<host::ScriptItem>> items = host::ParseKeyScript(text, &error);
  if (!items) {
    Check(error.starts_with("line "), "a refused script says on which line");
    return 0;
  }
  for (std::size_t i = 0; i < items->size(); ++i) {
    const host::ScriptItem& item = (*items)[i];
    if (item.kind != host::ScriptItem::Kind::Keys) continue;
    Check(!item.keys.empty(), "a keys step types something");
    Check(i == 0 || (*items)[i - 1].kind != host::ScriptItem::Kind::Keys,
          "neighbouring keys are one step");
  }
  const std::optional<std::vector<host::ScriptItem>> again = host::ParseKeyScript(Written(*items));
  Check(again && *again == *items, "a script written out again parses to the same steps");

  // Fed to a keyboard: a reader takes the keys in order with the snapshots between them.
  // Breaks are one flag, so several before the next key are seen once.
  host::Keyboard keyboard;
  std::vector<host::ScriptItem> seen;
  bool broke = false;
  host::ScriptFeeder feeder(keyboard, *items, [&](const std::string& name) {
    seen.push_back({host::ScriptItem::Kind::Snap, {}, name});
  });
  feeder.start();
  std::size_t steps = items->size() + 1;
  for (const host::ScriptItem& item : *items) steps += item.keys.size();
  // Each poll takes a key or moves the script on; the one after the end closes the keyboard.
  for (std::size_t polls = 0; !keyboard.closed(); ++polls) {
    Check(polls <= steps, "a used-up script closes the keyboard");
    const std::optional<host::Key> key = keyboard.poll();
    broke = keyboard.takeBreak() || broke;
    if (key) AddKey(seen, *key);
  }
  Check(feeder.usedUp() && !keyboard.hasKey(), "the keyboard closes only after the last key");
  std::vector<host::ScriptItem> expected;
  bool anyBreak = false;
  for (const host::ScriptItem& item : *items) {
    if (item.kind == host::ScriptItem::Kind::Break) anyBreak = true;
    if (item.kind == host::ScriptItem::Kind::Snap) expected.push_back(item);
    if (item.kind == host::ScriptItem::Kind::Keys) {
      for (host::Key key : item.keys) AddKey(expected, key);
    }
  }
  Check(seen == expected, "the keyboard gets the keys in order with the snapshots between");
  Check(broke == anyBreak, "a break in the script reaches the keyboard");
  return 0;
}
