/*
 * Checks the key queue between whoever types and whoever takes: order, waking a waiter, the
 * handler asked when no key is there, and the break flag, which is kept apart from the keys.
 */
#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using host::Key;
using host::Keyboard;
using namespace std::chrono_literals;

TEST(Keyboard, KeysReturnedByACommandGoBackInFrontInOrder) {
  Keyboard kb;
  kb.type(Key::Char('c'));
  kb.typeFront({Key::Char('a'), Key::Char('b')});
  EXPECT_EQ(kb.take(), Key::Char('a'));
  EXPECT_EQ(kb.take(), Key::Char('b'));
  EXPECT_EQ(kb.take(), Key::Char('c'));
  EXPECT_FALSE(kb.take().has_value());
}

TEST(Keyboard, WaitWakesWhenAnotherThreadTypes) {
  Keyboard kb;
  std::thread typist([&] {
    std::this_thread::sleep_for(20ms);
    kb.type(Key::Extended(host::scan::Left));
  });
  // The ten seconds are only a ceiling; the key typed after 20 ms must end the wait.
  EXPECT_EQ(kb.wait(10s), Keyboard::WaitResult::KeyReady);
  typist.join();
  EXPECT_EQ(kb.take(), Key::Extended(host::scan::Left));
}

TEST(Keyboard, StarvedHandlerCanTypeOrCloseTheKeyboard) {
  Keyboard kb;
  int asked = 0;
  kb.setStarvedHandler([&] {
    ++asked;
    if (asked == 1) {
      kb.type(Key::Char('x'));
      return true;
    }
    // False means no key will ever come: the keyboard closes, so wait() returns Closed without
    // sitting out its timeout.
    return false;
  });
  EXPECT_EQ(kb.poll(), Key::Char('x'));
  EXPECT_EQ(kb.wait(10s), Keyboard::WaitResult::Closed);
  EXPECT_TRUE(kb.closed());
  EXPECT_EQ(asked, 2);
}

TEST(Keyboard, BreakIsAFlagNotAKey) {
  Keyboard kb;
  kb.requestBreak();
  EXPECT_FALSE(kb.hasKey());
  EXPECT_TRUE(kb.takeBreak());
  EXPECT_FALSE(kb.takeBreak());
}

}  // namespace
