/*
 * Keeps a key queue, a break flag and a closed flag under one mutex, shared by the threads that
 * type and the program that reads. Typing, a break and closing call the listener under the lock,
 * then wake the waiters. When the queue is empty, poll and wait can run the starved handler, and a
 * false answer closes the keyboard.
 */
#include "host/keyboard.h"

namespace host {

void Keyboard::setStarvedHandler(StarvedHandler handler) {
  std::lock_guard lock(mutex_);
  starved_ = std::move(handler);
}

void Keyboard::setIdleHandler(IdleHandler handler) {
  std::lock_guard lock(mutex_);
  idle_ = std::move(handler);
}

void Keyboard::idle() {
  IdleHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Copied out to be called unlocked: the handler may call requestBreak, which takes this same
    // non-recursive mutex.
    handler = idle_;
  }
  if (handler) handler();
}

// Listeners run under this lock, so once this returns the old one is neither running nor called
// again.
void Keyboard::setChangeListener(ChangeListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void Keyboard::type(Key key) {
  {
    std::lock_guard lock(mutex_);
    keys_.push_back(key);
    if (listener_) listener_();
  }
  changed_.notify_all();
}

void Keyboard::typeFront(const std::vector<Key>& keys) {
  {
    std::lock_guard lock(mutex_);
    // With c waiting, giving a and b here leaves a, b, c.
    keys_.insert(keys_.begin(), keys.begin(), keys.end());
    if (listener_) listener_();
  }
  changed_.notify_all();
}

std::optional<Key> Keyboard::take() {
  std::lock_guard lock(mutex_);
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::optional<Key> Keyboard::poll() {
  if (auto key = take()) return key;
  StarvedHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = starved_;
  }
  // The handler types keys itself, so it runs without the lock held.
  if (handler && !handler()) close();
  // Reached after a false answer too, so keys the handler typed before giving up are still
  // delivered.
  return take();
}

bool Keyboard::hasKey() const {
  std::lock_guard lock(mutex_);
  return !keys_.empty();
}

void Keyboard::discardAll() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

std::size_t Keyboard::size() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

Keyboard::WaitResult Keyboard::wait(std::chrono::milliseconds timeout, bool wakeOnBreak) {
  StarvedHandler handler;
  {
    std::lock_guard lock(mutex_);
    // A waiting key wins over a break, and a break over closing, so keys left at closing can still
    // be read.
    if (!keys_.empty()) return WaitResult::KeyReady;
    if (break_ && wakeOnBreak) return WaitResult::Break;
    if (closed_) return WaitResult::Closed;
    handler = starved_;
  }
  if (handler && !handler()) close();
  std::unique_lock lock(mutex_);
  // The condition is tested before sleeping, so a key typed while the lock was free returns at
  // once. The timeout starts here and leaves out the handler's time.
  changed_.wait_for(lock, timeout,
                    [&] { return !keys_.empty() || (break_ && wakeOnBreak) || closed_; });
  if (!keys_.empty()) return WaitResult::KeyReady;
  if (break_ && wakeOnBreak) return WaitResult::Break;
  if (closed_) return WaitResult::Closed;
  return WaitResult::Timeout;
}

void Keyboard::requestBreak() {
  {
    std::lock_guard lock(mutex_);
    break_ = true;
    if (listener_) listener_();
  }
  changed_.notify_all();
}

bool Keyboard::breakRequested() const {
  std::lock_guard lock(mutex_);
  return break_;
}

bool Keyboard::takeBreak() {
  std::lock_guard lock(mutex_);
  bool was = break_;
  // Cleared under the lock that read it, so a break requested just after stays set for the next
  // call.
  break_ = false;
  return was;
}

void Keyboard::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (listener_) listener_();
  }
  changed_.notify_all();
}

bool Keyboard::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace host
