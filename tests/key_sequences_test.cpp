// The bytes terminals send for keys, as one table, read by every decoder of them: the
// terminal front-end, the interpreter's key reader and the launch bridge (which also types
// them to a child).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/terminal/keys.h"
#include "host/key.h"
#include "host/launch.h"
#include "interpreter/keys.h"

namespace {

using host::Key;
namespace scan = host::scan;

constexpr Key Ext(uint8_t code) {
  return Key::Extended(code);
}

// Which decoders read a sequence as its key. The terminal front-end reads every one; the
// interpreter only the cursor block and the function keys; the bridge only the one form of
// each key it types.
enum Readers : unsigned { kTerminal = 1, kInterpreter = 2, kBridge = 4 };
constexpr unsigned kShared = kTerminal | kInterpreter;
constexpr unsigned kAll = kTerminal | kInterpreter | kBridge;

struct Row {
  std::string_view bytes;
  Key key;
  unsigned readers;
};

// What terminals send, written out as they send it.
const std::vector<Row> kRows = {
    // ESC O: the cursor keys in application mode, and F1 to F4
    {"\x1bOA", Ext(scan::Up), kShared},
    {"\x1bOB", Ext(scan::Down), kShared},
    {"\x1bOC", Ext(scan::Right), kShared},
    {"\x1bOD", Ext(scan::Left), kShared},
    {"\x1bOH", Ext(scan::Home), kShared},
    {"\x1bOF", Ext(scan::End), kShared},
    {"\x1bOP", Ext(scan::F1), kAll},
    {"\x1bOQ", Ext(scan::F2), kAll},
    {"\x1bOR", Ext(scan::F3), kAll},
    {"\x1bOS", Ext(scan::F4), kAll},
    // ESC O: the keypad in application mode
    {"\x1bOM", Key::Char(13), kTerminal},
    {"\x1bOp", Key::Char('0'), kTerminal},
    {"\x1bOq", Key::Char('1'), kTerminal},
    {"\x1bOr", Key::Char('2'), kTerminal},
    {"\x1bOs", Key::Char('3'), kTerminal},
    {"\x1bOt", Key::Char('4'), kTerminal},
    {"\x1bOu", Key::Char('5'), kTerminal},
    {"\x1bOv", Key::Char('6'), kTerminal},
    {"\x1bOw", Key::Char('7'), kTerminal},
    {"\x1bOx", Key::Char('8'), kTerminal},
    {"\x1bOy", Key::Char('9'), kTerminal},
    {"\x1bOj", Key::Char('*'), kTerminal},
    {"\x1bOk", Key::Char('+'), kTerminal},
    {"\x1bOm", Key::Char('-'), kTerminal},
    {"\x1bOn", Key::Char('.'), kTerminal},
    {"\x1bOo", Key::Char('/'), kTerminal},
    // CSI and a final byte
    {"\x1b[A", Ext(scan::Up), kAll},
    {"\x1b[B", Ext(scan::Down), kAll},
    {"\x1b[C", Ext(scan::Right), kAll},
    {"\x1b[D", Ext(scan::Left), kAll},
    {"\x1b[H", Ext(scan::Home), kAll},
    {"\x1b[F", Ext(scan::End), kAll},
    {"\x1b[Z", Ext(scan::ShiftTab), kTerminal},
    {"\x1b[P", Ext(scan::F1), kShared},
    {"\x1b[Q", Ext(scan::F2), kShared},
    {"\x1b[R", Ext(scan::F3), kShared},
    {"\x1b[S", Ext(scan::F4), kShared},
    // CSI number ~
    {"\x1b[1~", Ext(scan::Home), kShared},
    {"\x1b[7~", Ext(scan::Home), kShared},
    {"\x1b[2~", Ext(scan::Ins), kAll},
    {"\x1b[3~", Ext(scan::Del), kAll},
    {"\x1b[4~", Ext(scan::End), kShared},
    {"\x1b[8~", Ext(scan::End), kShared},
    {"\x1b[5~", Ext(scan::PgUp), kAll},
    {"\x1b[6~", Ext(scan::PgDn), kAll},
    {"\x1b[11~", Ext(scan::F1), kShared},
    {"\x1b[12~", Ext(scan::F2), kShared},
    {"\x1b[13~", Ext(scan::F3), kShared},
    {"\x1b[14~", Ext(scan::F4), kShared},
    {"\x1b[15~", Ext(scan::F5), kAll},
    {"\x1b[17~", Ext(scan::F6), kAll},
    {"\x1b[18~", Ext(scan::F7), kAll},
    {"\x1b[19~", Ext(scan::F8), kAll},
    {"\x1b[20~", Ext(scan::F9), kAll},
    {"\x1b[21~", Ext(scan::F10), kAll},
    {"\x1b[23~", Ext(scan::F11), kShared},
    {"\x1b[24~", Ext(scan::F12), kShared},
    // The Linux console's F1 to F5
    {"\x1b[[A", Ext(scan::F1), kShared},
    {"\x1b[[B", Ext(scan::F2), kShared},
    {"\x1b[[C", Ext(scan::F3), kShared},
    {"\x1b[[D", Ext(scan::F4), kShared},
    {"\x1b[[E", Ext(scan::F5), kShared},
};

std::string Name(const Row& row) {
  std::string out;
  for (char c : row.bytes) out += c == '\x1b' ? std::string("ESC ") : std::string(1, c);
  return out;
}

std::vector<term::InputEvent> FromTerminal(std::string_view bytes) {
  term::KeyDecoder decoder;
  std::vector<term::InputEvent> out;
  decoder.feed(bytes, out);
  decoder.flush(out);
  return out;
}

// The interpreter reads a terminal; a pipe whose writer has gone gives it every byte at once
// and never a pause within a sequence.
std::vector<Key> FromInterpreter(std::string_view bytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const bool written =
      write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fds[1]);
  std::vector<Key> keys;
  while (written) {
    const std::optional<Key> key = dircmd::ReadKeyStroke(fds[0]);
    if (!key) break;
    keys.push_back(*key);
  }
  close(fds[0]);
  return keys;
}

TEST(KeySequences, EachDecoderReadsTheSequencesItShares) {
  unsetenv("DIRMGR_CHANNEL");  // the interpreter's key reader would report its waits there
  for (const Row& row : kRows) {
    SCOPED_TRACE(Name(row));
    EXPECT_EQ(FromTerminal(row.bytes), std::vector{term::InputEvent::OfKey(row.key)});
    // A sequence the interpreter does not know is one key that is none, never stray bytes.
    EXPECT_EQ(FromInterpreter(row.bytes),
              std::vector{row.readers & kInterpreter ? row.key : Key::Extended(0)});
    if (row.readers & kBridge) {
      EXPECT_EQ(host::EncodeKey(row.key), row.bytes);
      EXPECT_EQ(host::DecodeKeys(row.bytes), std::vector{row.key});
    } else {
      EXPECT_NE(host::DecodeKeys(row.bytes), std::vector{row.key});
    }
  }
}

TEST(KeySequences, TheTableHoldsEverySequenceOnceAndOneTypedFormAKey) {
  std::set<std::pair<std::string, std::pair<int, int>>> written;
  for (const Row& row : kRows) {
    written.insert({std::string(row.bytes), {row.key.code, row.key.extended}});
  }
  ASSERT_EQ(written.size(), kRows.size()) << "a row is written twice here";
  std::set<std::pair<std::string, std::pair<int, int>>> table;
  std::set<int> typed;
  for (const host::vt::Sequence& s : host::vt::kSequences) {
    table.insert({host::vt::BytesOf(s), {s.key.code, s.key.extended}});
    if (!s.typed) continue;
    EXPECT_TRUE(s.key.isExtended()) << host::vt::BytesOf(s);
    EXPECT_TRUE(typed.insert(s.key.extended).second) << "two typed forms of " << +s.key.extended;
  }
  EXPECT_EQ(table.size(), host::vt::kSequences.size()) << "a sequence stands twice";
  EXPECT_EQ(table, written);
}

}  // namespace
