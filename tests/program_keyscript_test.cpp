// The key script of dirmgr-script: parsing, and the moments its snapshots and breaks happen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/headless/script.h"

namespace {

using ::testing::HasSubstr;

using host::Key;
using host::Keyboard;
using host::ScriptItem;
using Kind = host::ScriptItem::Kind;

// The parser gathers adjacent keys into one item, so an expected list must do the same: "ab 1" is
// one Keys item of four keys, not four items.
ScriptItem Keys(std::vector<Key> keys) {
  return {Kind::Keys, std::move(keys), {}};
}
ScriptItem Snap(std::string name) {
  return {Kind::Snap, {}, std::move(name)};
}
ScriptItem Break() {
  return {Kind::Break, {}, {}};
}
Key C(char c) {
  return Key::Char(static_cast<uint8_t>(c));
}
// Keys that have no character are told apart by code alone. F1 is 59, so F5 is 59 + 4 = 63 and F10
// is 68.
Key X(uint8_t code) {
  return Key::Extended(code);
}

struct ParseCase {
  std::string script;
  std::vector<ScriptItem> items;
};

class ParseKeyScriptTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseKeyScriptTest, GivesTheKeysSnapshotsAndBreaks) {
  std::string error;
  auto items = host::ParseKeyScript(GetParam().script, &error);
  // ASSERT leaves the test before a failed parse is dereferenced, and prints the parser's own
  // message.
  ASSERT_TRUE(items.has_value()) << error;
  EXPECT_EQ(*items, GetParam().items);
}

// The lists are compared whole, so they also fix where items divide. Keys on the two sides of a
// snapshot or break are separate items, and two snapshots side by side have no empty Keys item
// between them. "{{" types one brace, while a lone "}" needs no doubling. The five UTF-8 bytes are
// two characters, so they give two keys, 0x82 and 0xB0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseKeyScriptTest,
    ::testing::Values(
        ParseCase{"", {}}, ParseCase{"ab 1", {Keys({C('a'), C('b'), C(' '), C('1')})}},
        // Every kind of line end is one Enter.
        ParseCase{"3\n4\r\n5\r6", {Keys({C('3'), C(13), C('4'), C(13), C('5'), C(13), C('6')})}},
        ParseCase{"{ENTER}{ESC}{BS}{TAB}", {Keys({C(13), C(27), C(8), C(9)})}},
        ParseCase{"{LEFT}{RIGHT}{UP}{DOWN}{HOME}{END}{PGUP}{PGDN}{INS}{DEL}",
                  {Keys({X(75), X(77), X(72), X(80), X(71), X(79), X(73), X(81), X(82), X(83)})}},
        ParseCase{"{F1}{F5}{F10}", {Keys({X(59), X(63), X(68)})}},
        ParseCase{"{{x}", {Keys({C('{'), C('x'), C('}')})}},
        // UTF-8 goes back to the PC character set.
        ParseCase{"\xC3\xA9\xE2\x96\x91", {Keys({Key::Char(0x82), Key::Char(0xB0)})}},
        ParseCase{"12{SNAP menu}3\n",
                  {Keys({C('1'), C('2')}), Snap("menu"), Keys({C('3'), C(13)})}},
        ParseCase{"{SNAP a}{SNAP b-2.x}", {Snap("a"), Snap("b-2.x")}},
        ParseCase{"x{BREAK}y", {Keys({C('x')}), Break(), Keys({C('y')})}}));

class BadKeyScriptTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BadKeyScriptTest, IsRefusedWithAMessage) {
  std::string error;
  EXPECT_FALSE(host::ParseKeyScript(GetParam(), &error).has_value());
  EXPECT_FALSE(error.empty());
}

// Names are matched by case, so "{enter}" fails where "{ENTER}" parses, and a brace must close on
// its own line. A snapshot name may not be empty, hold a slash or be "..". Of the last three, the
// first is no UTF-8 at all, the second is a sequence cut short, and the third is a well-formed
// euro sign that the PC character set lacks.
INSTANTIATE_TEST_SUITE_P(Cases, BadKeyScriptTest,
                         ::testing::Values("{FOO}", "{enter}", "{F11}", "{ENTER", "ab{ENT\nER}",
                                           "{SNAP }", "{SNAP}", "{SNAP a/b}", "{SNAP ..}", "\xFF",
                                           "\xC3", "\xE2\x82\xAC"));

TEST(BadKeyScriptMessage, NamesTheLine) {
  std::string error;
  EXPECT_FALSE(host::ParseKeyScript("ok\nok\n{NOPE}", &error));
  EXPECT_THAT(error, HasSubstr("line 3"));
}

// Takes every key waiting, without asking the feeder for more.
std::vector<Key> Drain(Keyboard& keyboard) {
  std::vector<Key> keys;
  while (auto key = keyboard.take()) keys.push_back(*key);
  return keys;
}

TEST(ScriptFeeder, TypesAheadUpToASnapshotAndTakesItWhenTheKeysAreUsedUp) {
  Keyboard keyboard;
  std::vector<std::string> snaps;
  std::vector<std::size_t> keysLeftAtSnap;
  host::ScriptFeeder feeder(keyboard, *host::ParseKeyScript("ab{SNAP one}c{SNAP two}{SNAP three}"),
                            [&](const std::string& name) {
                              snaps.push_back(name);
                              // The queue length is noted inside the callback, because by the time
                              // poll() returns the feeder may have typed further keys.
                              keysLeftAtSnap.push_back(keyboard.size());
                            });
  // start() queues a and b and stops at the first snapshot, which has to wait until both are read.
  feeder.start();
  EXPECT_EQ(Drain(keyboard), (std::vector<Key>{C('a'), C('b')}));
  EXPECT_TRUE(snaps.empty());

  // This poll finds the queue empty, so the feeder takes "one", types c, and the same call returns
  // it.
  EXPECT_EQ(keyboard.poll(), C('c'));
  EXPECT_EQ(snaps, (std::vector<std::string>{"one"}));

  // The last two snapshots come together, and then no key will come again.
  EXPECT_EQ(keyboard.poll(), std::nullopt);
  EXPECT_EQ(snaps, (std::vector<std::string>{"one", "two", "three"}));
  // Zero at each snapshot means that the reader had used up every key before it.
  EXPECT_EQ(keysLeftAtSnap, (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_TRUE(keyboard.closed());
  EXPECT_TRUE(feeder.usedUp());
}

// Follows one script through its stops: a is typed ahead, the next read takes "one" and requests
// the break, and only the read after that goes on to "two" and b.
TEST(ScriptFeeder, RequestsABreakOnlyOnceTheKeysBeforeItAreReadAndWhatFollowsAtTheNextRead) {
  Keyboard keyboard;
  std::vector<std::string> snaps;
  host::ScriptFeeder feeder(keyboard, *host::ParseKeyScript("a{SNAP one}{BREAK}{SNAP two}b"),
                            [&](const std::string& name) { snaps.push_back(name); });
  feeder.start();
  EXPECT_FALSE(keyboard.breakRequested());
  EXPECT_EQ(keyboard.take(), C('a'));
  // No key comes back although the script has more, since the feeder stops at the break. A reader
  // must therefore check closed() to tell this from the end.
  EXPECT_EQ(keyboard.poll(), std::nullopt);
  EXPECT_TRUE(keyboard.takeBreak());
  EXPECT_EQ(snaps, std::vector<std::string>{"one"});
  EXPECT_FALSE(keyboard.closed());
  EXPECT_EQ(keyboard.poll(), C('b'));
  EXPECT_EQ(snaps, (std::vector<std::string>{"one", "two"}));
}

// Had the keyboard closed together with the break, the first wait could report Closed and the
// break would be lost. The ten seconds are only an upper limit, as both results are due at once.
TEST(ScriptFeeder, ABreakAtTheEndWakesAWaiterBeforeTheKeyboardCloses) {
  Keyboard keyboard;
  host::ScriptFeeder feeder(keyboard, *host::ParseKeyScript("{BREAK}"), nullptr);
  feeder.start();
  EXPECT_EQ(keyboard.wait(std::chrono::seconds(10)), Keyboard::WaitResult::Break);
  EXPECT_TRUE(keyboard.takeBreak());
  EXPECT_EQ(keyboard.wait(std::chrono::seconds(10)), Keyboard::WaitResult::Closed);
}

// A command that runs without asking for keys gets the next break, with the snapshots just
// before it, one break each time; keys and the snapshots before them wait for a reader.
TEST(ScriptFeeder, AnIdleCommandGetsTheNextBreakOnly) {
  struct Case {
    const char* script;
    int idles;
    std::vector<std::string> snaps;  // taken by then
    bool broke;                      // a break is requested then
  };
  // In the second case one idle call takes "a" and requests the break, but "b" lies behind the
  // break and stays. In the third, a key follows the snapshot instead of a break, so even two idle
  // calls take nothing.
  const std::vector<Case> cases = {
      {"{BREAK}x", 1, {}, true},   {"{SNAP a}{BREAK}{SNAP b}", 1, {"a"}, true},
      {"{SNAP a}x", 2, {}, false}, {"{BREAK}{BREAK}", 2, {}, true},
      {"", 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Keyboard keyboard;
    std::vector<std::string> snaps;
    host::ScriptFeeder feeder(keyboard, *host::ParseKeyScript(c.script),
                              [&](const std::string& name) { snaps.push_back(name); });
    feeder.start();
    // Nothing takes a break between these calls, so the case with two breaks calls idle() again
    // while the first request is still pending.
    for (int i = 0; i < c.idles; ++i) keyboard.idle();
    EXPECT_EQ(snaps, c.snaps);
    EXPECT_EQ(keyboard.takeBreak(), c.broke);
    EXPECT_EQ(Drain(keyboard), std::vector<Key>{});  // never types
    // Even the empty script leaves the keyboard open here, because closing is left to a read.
    EXPECT_FALSE(keyboard.closed());
  }
}

// Here each request is taken before the next idle call, so both breaks are seen one by one.
TEST(ScriptFeeder, TheSecondBreakComesAtTheNextIdle) {
  Keyboard keyboard;
  host::ScriptFeeder feeder(keyboard, *host::ParseKeyScript("{BREAK}{BREAK}x"), nullptr);
  feeder.start();
  keyboard.idle();
  EXPECT_TRUE(keyboard.takeBreak());
  keyboard.idle();
  EXPECT_TRUE(keyboard.takeBreak());
  // Only x is left now, and idle() does not type it; the poll below does.
  keyboard.idle();
  EXPECT_FALSE(keyboard.takeBreak());
  EXPECT_EQ(keyboard.poll(), C('x'));
}

// start() alone must not close the keyboard, even with nothing to type. The first poll finds the
// script used up and closes it.
TEST(ScriptFeeder, AnEmptyScriptClosesTheKeyboardAtTheFirstRead) {
  Keyboard keyboard;
  host::ScriptFeeder feeder(keyboard, {}, nullptr);
  feeder.start();
  EXPECT_FALSE(keyboard.closed());
  EXPECT_EQ(keyboard.poll(), std::nullopt);
  EXPECT_TRUE(keyboard.closed());
}

}  // namespace
