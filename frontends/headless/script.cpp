/*
 * Parses script text into items and plays them to a keyboard. next_ marks the first item not yet
 * handed over: start() types the leading keys, then the keyboard's calls to onStarved() and
 * onIdle() move it on, under mutex_. The snapshot handler runs with that mutex held, so it must
 * not call usedUp().
 */
#include "frontends/headless/script.h"

#include <utility>

#include "host/cp437.h"
#include "host/utf8.h"

namespace host {
namespace {

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// SnapshotFiles joins the name to its directory, so it has to be a single path component.
bool ValidSnapName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<ScriptItem>> ParseKeyScript(std::string_view text, std::string* error) {
  std::vector<ScriptItem> items;
  // Opens a new item only after a snapshot or break: "ab{SNAP x}c" gives Keys a b, Snap x, Keys c.
  auto addKey = [&](Key key) {
    if (items.empty() || items.back().kind != ScriptItem::Kind::Keys) items.push_back({});
    items.back().keys.push_back(key);
  };
  int line = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '\r' || c == '\n') {
      // CR LF, a lone CR and a lone LF are each one Enter.
      pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
      ++line;
      addKey(Key::Char(ascii::Enter));
      continue;
    }
    if (c == '{') {
      // Tested before the search for '}', or the second brace would be taken as the start of a
      // name.
      if (pos + 1 < text.size() && text[pos + 1] == '{') {
        addKey(Key::Char('{'));
        pos += 2;
        continue;
      }
      std::size_t close = text.find('}', pos + 1);
      std::size_t lineEnd = text.find_first_of("\r\n", pos + 1);
      // A name may not run over a line end. Without a further line end lineEnd is npos, the
      // largest value, so any brace found passes.
      if (close == std::string_view::npos || close > lineEnd) {
        Fail(error, "line " + std::to_string(line) + ": '{' without '}'");
        return std::nullopt;
      }
      std::string_view name = text.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      if (name == "BREAK") {
        items.push_back({ScriptItem::Kind::Break, {}, {}});
        continue;
      }
      if (name.substr(0, 5) == "SNAP ") {
        // "{SNAP }" leaves an empty name, which is refused.
        std::string_view snap = name.substr(5);
        if (!ValidSnapName(snap)) {
          Fail(error,
               "line " + std::to_string(line) + ": bad snapshot name '" + std::string(snap) + "'");
          return std::nullopt;
        }
        items.push_back({ScriptItem::Kind::Snap, {}, std::string(snap)});
        continue;
      }
      bool found = false;
      for (const NamedKey& named : kKeyNames) {
        if (named.name == name) {
          addKey(named.key);
          found = true;
          break;
        }
      }
      if (!found) {
        Fail(error, "line " + std::to_string(line) + ": unknown key {" + std::string(name) + "}");
        return std::nullopt;
      }
      continue;
    }
    std::optional<char32_t> code = utf8::Next(text, pos);
    std::optional<uint8_t> byte = code ? UnicodeToCp437(*code) : std::nullopt;
    // Catches bad UTF-8, a character without a code page 437 byte, and NUL.
    if (!byte || *byte == 0) {
      Fail(error, "line " + std::to_string(line) + ": a character the PC keyboard cannot type");
      return std::nullopt;
    }
    addKey(Key::Char(*byte));
  }
  return items;
}

ScriptFeeder::ScriptFeeder(Keyboard& keyboard, std::vector<ScriptItem> items, SnapHandler onSnap)
    : keyboard_(keyboard), items_(std::move(items)), onSnap_(std::move(onSnap)) {}

ScriptFeeder::~ScriptFeeder() {
  // Both handlers capture this, so they must be gone before the feeder is.
  keyboard_.setStarvedHandler(nullptr);
  keyboard_.setIdleHandler(nullptr);
}

void ScriptFeeder::start() {
  {
    std::lock_guard lock(mutex_);
    // Typed before the handlers go in, so the first starved call already finds next_ past the
    // leading keys.
    typeBatchLocked();
  }
  keyboard_.setStarvedHandler([this] { return onStarved(); });
  keyboard_.setIdleHandler([this] { onIdle(); });
}

bool ScriptFeeder::usedUp() const {
  std::lock_guard lock(mutex_);
  return next_ >= items_.size();
}

// The caller holds mutex_. False means that next_ was not at a Keys item.
bool ScriptFeeder::typeBatchLocked() {
  bool typed = false;
  while (next_ < items_.size() && items_[next_].kind == ScriptItem::Kind::Keys) {
    for (Key key : items_[next_].keys) keyboard_.type(key);
    typed = true;
    ++next_;
  }
  return typed;
}

bool ScriptFeeder::onStarved() {
  std::lock_guard lock(mutex_);
  // Whatever was typed ahead has been read: this is the moment the script's next
  // snapshots and breaks stand for. What follows a break belongs to the screen the break
  // leads to, so it waits for the next read.
  while (next_ < items_.size() && items_[next_].kind != ScriptItem::Kind::Keys) {
    // The item counts as used before it is acted on, so a break is requested once.
    const ScriptItem& item = items_[next_++];
    if (item.kind == ScriptItem::Kind::Break) {
      keyboard_.requestBreak();
      // No key was typed, but true keeps the keyboard from closing.
      return true;
    }
    if (onSnap_) onSnap_(item.name);
  }
  // Here next_ is at keys or at the end, so false means the script is used up. With "a{SNAP
  // s}{BREAK}b", start() types a, the first starved call takes s and breaks, the second types b
  // and the third returns false.
  return typeBatchLocked();
}

void ScriptFeeder::onIdle() {
  std::lock_guard lock(mutex_);
  // Looks ahead without moving next_: snapshots followed by keys or by the end of the script are
  // left for the next starved call.
  std::size_t at = next_;
  while (at < items_.size() && items_[at].kind == ScriptItem::Kind::Snap) ++at;
  if (at == items_.size() || items_[at].kind != ScriptItem::Kind::Break) return;
  for (; next_ < at; ++next_) {
    if (onSnap_) onSnap_(items_[next_].name);
  }
  ++next_;
  keyboard_.requestBreak();
}

}  // namespace host
