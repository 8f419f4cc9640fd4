// The interpreter's key decoder: the bytes a terminal sends for a key, and the key read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/base/unique_fd.h"
#include "interpreter/keys.h"

namespace host {
// The test framework finds this by argument-dependent lookup, so it has to sit in the namespace of
// Key. The casts to int make a failed comparison show numbers where a byte type would print as a
// raw character.
void PrintTo(const Key& k, std::ostream* os) {
  *os << "{" << int(k.code) << "," << int(k.extended) << "}";
}
}  // namespace host

namespace {

using host::Key;
namespace scan = host::scan;

constexpr Key X(uint8_t code) {
  return Key::Extended(code);
}
// Going through uint8_t keeps the code within 0 to 255 even where char is signed.
constexpr Key C(char c) {
  return Key::Char(static_cast<uint8_t>(c));
}
// What the decoder gives for a sequence it takes in but cannot name. It is still a value, unlike
// the empty optional at the end of input, so the loop in KeysOf carries on past it.
constexpr Key kNoKey = Key::Extended(0);

// The keys `bytes` give, written at once and followed by the end of input.
std::vector<Key> KeysOf(const std::string& bytes) {
  int p[2];
  EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
  base::UniqueFd reader(p[0]);
  // The write comes before the first read, with no second thread, so `bytes` has to fit into the
  // pipe's buffer or this would block.
  EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Without this close the pipe would never report its end, and the loop below would wait for more
  // instead of stopping.
  close(p[1]);
  std::vector<Key> keys;
  while (std::optional<Key> k = dircmd::ReadKeyStroke(reader.get())) keys.push_back(*k);
  return keys;
}

struct KeyCase {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(ReadKeyStroke, DecodesEachSequenceATerminalSends) {
  // Two keys in a row show where one sequence ends: Escape and "a" are swallowed together as one
  // unnamed key, then "b" is read as itself. With many parameters the first decides, so 1;2;...;11
  // gives Home just as 1 alone does.
  const KeyCase cases[] = {
      {"plain bytes", "aZ\r", {C('a'), C('Z'), C('\r')}},
      {"control and high bytes", std::string("\x01\x7f\xe9", 3), {C(1), C(0x7F), Key::Char(0xE9)}},
      {"lone Escape", "\x1b", {C(0x1B)}},
      {"cursor keys",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {X(scan::Up), X(scan::Down), X(scan::Right), X(scan::Left)}},
      {"cursor keys, application mode",
       "\x1bOA\x1bOB\x1bOC\x1bOD",
       {X(scan::Up), X(scan::Down), X(scan::Right), X(scan::Left)}},
      {"Home and End",
       "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {X(scan::Home), X(scan::End), X(scan::Home), X(scan::End), X(scan::Home), X(scan::End),
        X(scan::Home), X(scan::End)}},
      {"editing keys",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {X(scan::Ins), X(scan::Del), X(scan::PgUp), X(scan::PgDn)}},
      {"F1 to F4",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {X(scan::F1), X(scan::F2), X(scan::F3), X(scan::F4)}},
      {"F1 to F4 as CSI", "\x1b[P\x1b[1P\x1b[S", {X(scan::F1), X(scan::F1), X(scan::F4)}},
      {"F1 to F5 numbered",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {X(scan::F1), X(scan::F2), X(scan::F3), X(scan::F4), X(scan::F5)}},
      {"F6 to F12",
       "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
       {X(scan::F6), X(scan::F7), X(scan::F8), X(scan::F9), X(scan::F10), X(scan::F11),
        X(scan::F12)}},
      {"Linux console F1 to F5",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {X(scan::F1), X(scan::F2), X(scan::F3), X(scan::F4), X(scan::F5)}},
      {"modifiers keep the key",
       "\x1b[1;5A\x1b[3;2~\x1b[1;5P",
       {X(scan::Up), X(scan::Del), X(scan::F1)}},
      {"cursor position report", "\x1b[12;40R", {kNoKey}},
      {"private sequence", "\x1b[?1;2c", {kNoKey}},
      {"unknown numbers", "\x1b[9~\x1b[16~\x1b[22~\x1b[25~", {kNoKey, kNoKey, kNoKey, kNoKey}},
      {"unknown finals", "\x1b[Z\x1bOx\x1b[[F", {kNoKey, kNoKey, kNoKey}},
      {"Alt and a key",
       "\x1b"
       "a"
       "b",
       {kNoKey, C('b')}},
      {"long parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11~", {X(scan::Home)}},
      {"broken off", "\x1b[1", {kNoKey}},
      {"keys in a row", "a\x1b[A\x1bOPb", {C('a'), X(scan::Up), X(scan::F1), C('b')}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(KeysOf(c.bytes), c.keys) << c.what;
}

// The writer stays open here, so the end of input cannot tell the decoder that Escape stands
// alone; it has to give up waiting. The "[A" written afterwards is then two plain keys, not the
// tail of Up.
TEST(ReadKeyStroke, EscapeAloneWhenNothingFollowsWithinTheGap) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  base::UniqueFd reader(p[0]), writer(p[1]);
  ASSERT_EQ(write(writer.get(), "\x1b", 1), 1);
  EXPECT_EQ(dircmd::ReadKeyStroke(reader.get()), C(0x1B));
  ASSERT_EQ(write(writer.get(), "[A", 2), 2);
  EXPECT_EQ(dircmd::ReadKeyStroke(reader.get()), C('['));
  EXPECT_EQ(dircmd::ReadKeyStroke(reader.get()), C('A'));
}

TEST(ReadKeyStroke, EndOfInputGivesNoKeyStroke) {
  EXPECT_TRUE(KeysOf("").empty());
}

}  // namespace
