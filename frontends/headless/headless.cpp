/*
 * A reader that finds the keyboard empty calls feed(), which moves one scripted key into the
 * type-ahead buffer. mutex_ guards the script and the keep-open flag, while type() goes straight
 * to the keyboard.
 */
#include "frontends/headless/headless.h"

namespace host {

HeadlessMachine::HeadlessMachine(Adapter adapter, KeySource keys) : video(adapter) {
  if (keys == KeySource::Machine) keyboard.setStarvedHandler([this] { return feed(); });
}

void HeadlessMachine::type(std::string_view text) {
  for (char c : text) keyboard.type(Key::Char(static_cast<uint8_t>(c)));
}

void HeadlessMachine::script(Key key) {
  std::lock_guard lock(mutex_);
  script_.push_back(key);
}

void HeadlessMachine::script(std::string_view text) {
  std::lock_guard lock(mutex_);
  for (char c : text) script_.push_back(Key::Char(static_cast<uint8_t>(c)));
}

std::size_t HeadlessMachine::scriptLeft() const {
  std::lock_guard lock(mutex_);
  return script_.size();
}

void HeadlessMachine::setKeepOpen(bool keepOpen) {
  std::lock_guard lock(mutex_);
  keepOpen_ = keepOpen;
}

bool HeadlessMachine::feed() {
  Key next;
  {
    // The lock covers only the queue and ends before keyboard.type is called.
    std::lock_guard lock(mutex_);
    // False closes the keyboard for good, true leaves the reader waiting.
    if (script_.empty()) return keepOpen_;
    next = script_.front();
    script_.pop_front();
  }
  keyboard.type(next);
  return true;
}

}  // namespace host
