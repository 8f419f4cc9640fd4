#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "host/key.h"

namespace host {

// The type-ahead buffer. Front-ends (or a test script) type keys from any thread; the
// program takes them on its own thread. Waiting blocks on a condition variable, so a
// program waiting for a key uses no CPU.
class Keyboard {
 public:
  // Called by a reader that finds the buffer empty. It may type more keys (a test script
  // does so at that moment). Returns false when no key will ever come again.
  using StarvedHandler = std::function<bool()>;

  enum class WaitResult { KeyReady, Break, Timeout, Closed };

  void setStarvedHandler(StarvedHandler handler);

  // Called by a command's terminal pump when the command has run for a while without
  // asking for a key and none is waiting: a command blocked or busy on its own. It may
  // request a break (a test script does so when that is its next step), never types.
  using IdleHandler = std::function<void()>;
  void setIdleHandler(IdleHandler handler);
  void idle();

  void type(Key key);
  void typeFront(const std::vector<Key>& keys);  // keys a command did not read, in order
  std::optional<Key> take();                     // never blocks, never asks the starved handler
  std::optional<Key> poll();  // take(); when empty, asks the starved handler once first
  bool hasKey() const;
  void discardAll();
  std::size_t size() const;

  // Blocks until a key is waiting, a break is requested, the timeout passes or the
  // keyboard is closed. With an empty buffer the starved handler is asked first; when it
  // says no key will come, the keyboard closes. A pending break wakes it only when asked to.
  WaitResult wait(std::chrono::milliseconds timeout, bool wakeOnBreak = true);

  // Ctrl+Break: never a key, only a flag.
  void requestBreak();
  bool breakRequested() const;
  bool takeBreak();  // true (and cleared) when it was set

  // No further key will come (the script ended, the terminal went away, a signal).
  void close();
  bool closed() const;

  // Called after every change (a key typed, a break, closing), on the thread that
  // made it and with the buffer's lock held, so it must not call back into the keyboard.
  // A command's terminal pump, blocked in poll(), uses it to wake up. Empty to remove.
  using ChangeListener = std::function<void()>;
  void setChangeListener(ChangeListener listener);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Key> keys_;
  bool break_ = false;
  bool closed_ = false;
  StarvedHandler starved_;
  IdleHandler idle_;
  ChangeListener listener_;
};

}  // namespace host
