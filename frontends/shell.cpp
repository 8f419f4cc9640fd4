/*
 * Runs the program on its own thread and gives the front-end's loop the means to be woken and to
 * limit its waits.
 */
#include "frontends/shell.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace frontend {

Wakeup::Wakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void Wakeup::poke() const {
  const uint64_t one = 1;
  // Pokes add up in the eventfd's counter, and one read in drain() takes them all.
  [[maybe_unused]] const ssize_t n = write(fd_.get(), &one, sizeof one);
}

void Wakeup::drain() const {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(fd_.get(), &count, sizeof count);
}

ProgramThread::ProgramThread(std::function<ProgramOutcome()> program, std::function<void()> ended)
    : thread_([this, program = std::move(program), ended = std::move(ended)] {
        // The order matters: the outcome is complete before done_ is set, and done_ is set before
        // ended() wakes the loop that checks it.
        outcome_ = program();
        done_ = true;
        ended();
      }) {}

ProgramThread::~ProgramThread() {
  if (thread_.joinable()) thread_.join();
}

ProgramOutcome ProgramThread::join() {
  if (thread_.joinable()) thread_.join();
  return outcome_;
}

void ProgramThread::leave() {
  if (thread_.joinable()) thread_.detach();
}

int WaitTimeout::milliseconds() const {
  if (!earliest_) return -1;
  // 0.2 ms left gives 1, and a moment already past is clamped to 0.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*earliest_ - now_).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, kLongest.count()));
}

}  // namespace frontend
