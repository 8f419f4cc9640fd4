#pragma once
#include <deque>
#include <mutex>
#include <string_view>
#include <vector>

#include "host/dos.h"
#include "host/key.h"
#include "host/keyboard.h"
#include "host/machine.h"
#include "host/timer.h"
#include "host/video.h"

namespace host {

// An in-memory PC for tests and scripted runs: video, keyboard, a virtual timer that never
// sleeps and the host's DOS services.
//
// Keys reach the program in two ways. `type` puts keys in the type-ahead buffer at once, as
// a user typing ahead. `script` queues keys that are handed over one at a time, each only
// when the program finds the buffer empty, as a user answering when asked. When the script
// has run dry the keyboard closes (nothing will ever come), so a program waiting for a key
// stops instead of hanging; `setKeepOpen(true)` keeps it open for a test that polls an empty
// keyboard on purpose.
class HeadlessMachine {
 public:
  // Who answers a reader that finds the keyboard empty, the keyboard's one starved handler:
  // the machine's own script, or a key source outside it that installs the handler itself
  // (a ScriptFeeder); then `script` and `setKeepOpen` have nothing to act on.
  enum class KeySource { Machine, Outside };

  explicit HeadlessMachine(Adapter adapter = Adapter::Vga, KeySource keys = KeySource::Machine);
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;

  Machine machine() { return Machine{video, keyboard, timer, dos}; }

  void type(Key key) { keyboard.type(key); }
  void type(std::string_view text);  // one key per byte
  void script(Key key);
  void script(std::string_view text);
  std::size_t scriptLeft() const;
  void setKeepOpen(bool keepOpen);

  Video video;
  Keyboard keyboard;
  VirtualTimer timer;
  Dos dos;

 private:
  bool feed();

  mutable std::mutex mutex_;
  std::deque<Key> script_;
  bool keepOpen_ = false;
};

}  // namespace host
