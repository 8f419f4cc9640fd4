#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key.h"
#include "host/keyboard.h"

namespace host {

// One step of a key script: keys to type, a snapshot to take, or Ctrl+Break.
struct ScriptItem {
  enum class Kind { Keys, Snap, Break };
  Kind kind = Kind::Keys;
  std::vector<Key> keys;  // Keys
  std::string name;       // Snap
  friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

// The key script: characters stand for themselves (UTF-8 taken back to code page 437), a
// line break is Enter, and braces name the rest: {ENTER} {ESC} {BS} {TAB} {LEFT} {RIGHT}
// {UP} {DOWN} {HOME} {END} {PGUP} {PGDN} {INS} {DEL} {F1}..{F10} {BREAK} {{ and
// {SNAP name}. Neighbouring keys are gathered into one Keys item. Gives nullopt and an
// error text for an unknown name, an unclosed brace or a character outside code page 437.
std::optional<std::vector<ScriptItem>> ParseKeyScript(std::string_view text,
                                                      std::string* error = nullptr);

// Feeds a parsed script to a keyboard. The keys up to the next snapshot or break are typed
// ahead at once; when a reader finds the buffer empty (the program or a command wants the
// next key), the feeder takes the snapshots that come next, then types the next batch. A
// break there is requested and ends the turn: what follows it waits for the next reader,
// so that a snapshot after a break shows what the break led to. When the script is used up
// it tells the keyboard that no key will come again.
// A command that runs without asking for keys gets the script's next break (with the
// snapshots just before it) while it runs, one break each time it is found so.
class ScriptFeeder {
 public:
  using SnapHandler = std::function<void(const std::string& name)>;

  ScriptFeeder(Keyboard& keyboard, std::vector<ScriptItem> items, SnapHandler onSnap);
  ~ScriptFeeder();
  ScriptFeeder(const ScriptFeeder&) = delete;
  ScriptFeeder& operator=(const ScriptFeeder&) = delete;

  // Types the first batch and becomes the keyboard's starved handler.
  void start();
  bool usedUp() const;

 private:
  bool onStarved();
  void onIdle();
  // Types the Keys items from `next_` on, up to the next snapshot or break.
  bool typeBatchLocked();

  Keyboard& keyboard_;
  std::vector<ScriptItem> items_;
  SnapHandler onSnap_;
  mutable std::mutex mutex_;
  std::size_t next_ = 0;
};

}  // namespace host
