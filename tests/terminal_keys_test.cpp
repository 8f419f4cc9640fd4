/*
 * Checks how KeyDecoder turns the bytes a terminal sends into keys, terminal replies and pasted
 * text. One table pairs byte strings with the events they must give, and three tests run it: each
 * string whole, cut in two, and byte by byte. The decoder holds back bytes it can't yet tell
 * apart, so these runs end with flush(), which stands for a pause in the input. The remaining
 * tests follow one decoder through several calls, where pending() and pasting() show its state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/terminal/keys.h"

namespace {

using term::InputEvent;
using term::KeyDecoder;
using Kind = InputEvent::Kind;

// The code is a code page 437 byte, not Unicode: the UTF-8 bytes C3 A9 must give Ch(0x82).
InputEvent Ch(uint8_t c) {
  return InputEvent::OfKey(host::Key::Char(c));
}
InputEvent Ext(uint8_t x) {
  return InputEvent::OfKey(host::Key::Extended(x));
}
// An event that carries no key. The numbers of a terminal's reply go into params in the order they
// came, as {14, 8} for a cell size; ok is set for a Kitty graphics answer of OK.
InputEvent Of(Kind kind, std::vector<int> params = {}, bool ok = false) {
  return InputEvent{kind, {}, std::move(params), ok};
}

struct Case {
  const char* name;
  // A std::string counts its length, so Ctrl+@ can be a single zero byte. Literals are broken
  // after \x1b where a hexadecimal digit follows, since the escape would otherwise swallow it: the
  // a of Alt+A would be read as part of the number.
  std::string bytes;
  std::vector<InputEvent> want;
};

// Each string gets a new decoder, so no state passes from one case to the next. Without the flush
// a lone Escape would stay in the decoder and be missing from the result.
std::vector<InputEvent> Decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  d.feed(bytes, out);
  d.flush(out);
  return out;
}

// Built at the first call and shared by the three table tests. Two of those split the bytes
// without a pause between, so a case whose result depends on a pause in the middle needs a test of
// its own.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"printable", "aZ 9~", {Ch('a'), Ch('Z'), Ch(' '), Ch('9'), Ch('~')}},
      {"enter", "\r", {Ch(13)}},
      {"backspace both ways", std::string("\x7f\x08"), {Ch(8), Ch(8)}},
      {"tab", "\t", {Ch(9)}},
      {"ctrl letters keep their PC codes",
       "\x01\x1a\x03",
       {Ch(1), Of(Kind::Suspend), Of(Kind::Break)}},
      {"lone escape", "\x1b", {Ch(27)}},
      // Alt+key arrives as Escape and the key: its PC code, which line editors ignore.
      {"alt letters",
       "\x1b"
       "a\x1bq\x1bm\x1bx",
       {Ext(30), Ext(16), Ext(50), Ext(45)}},
      {"alt with shift is the same key",
       "\x1b"
       "A\x1bZ",
       {Ext(30), Ext(44)}},
      {"alt digits",
       "\x1b"
       "1\x1b"
       "9\x1b"
       "0",
       {Ext(120), Ext(128), Ext(129)}},
      {"alt punctuation",
       "\x1b-\x1b=\x1b;\x1b,\x1b.\x1b/\x1b`\x1b'\x1b\\",
       {Ext(130), Ext(131), Ext(39), Ext(51), Ext(52), Ext(53), Ext(41), Ext(40), Ext(43)}},
      {"alt shifted punctuation", "\x1b!\x1b?\x1b:", {Ext(120), Ext(53), Ext(39)}},
      {"alt backspace", "\x1b\x7f\x1b\x08", {Ext(14), Ext(14)}},
      {"alt keys that start a sequence, alone", "\x1b[", {Ext(26)}},
      {"alt shift o, alone", "\x1bO", {Ext(24)}},
      {"alt right bracket, alone", "\x1b]", {Ext(27)}},
      {"alt left bracket then a control byte", "\x1b[\r", {Ext(26), Ch(13)}},
      {"escape then enter keeps both", "\x1b\r", {Ch(27), Ch(13)}},
      {"escape then a blank keeps both", "\x1b ", {Ch(27), Ch(' ')}},
      {"escape then a character beyond ASCII", "\x1b\xc3\xa9", {Ch(27), Ch(0x82)}},
      {"escape then ctrl c", "\x1b\x03", {Ch(27), Of(Kind::Break)}},
      {"two escapes", "\x1b\x1b", {Ch(27), Ch(27)}},
      {"escape then alt a",
       "\x1b\x1b"
       "a",
       {Ch(27), Ext(30)}},
      {"arrows CSI",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {Ext(host::scan::Up), Ext(host::scan::Down), Ext(host::scan::Right), Ext(host::scan::Left)}},
      {"arrows SS3", "\x1bOA\x1bOD", {Ext(host::scan::Up), Ext(host::scan::Left)}},
      {"modified arrow", "\x1b[1;5D", {Ext(host::scan::Left)}},
      {"home end",
       "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {Ext(71), Ext(79), Ext(71), Ext(79), Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"F1-F5 linux console", "\x1b[[A\x1b[[E", {Ext(59), Ext(63)}},
      {"F5-F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {Ext(63), Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
      {"F11 F12", "\x1b[23~\x1b[24~", {Ext(133), Ext(134)}},
      {"shifted F1", "\x1b[1;2P", {Ext(59)}},
      {"keypad enter and digits", "\x1bOM\x1bOp\x1bOy", {Ch(13), Ch('0'), Ch('9')}},
      {"utf8 to code page 437", "\xc3\xa9\xe2\x94\x8c\xc2\xa3", {Ch(0x82), Ch(0xDA), Ch(0x9C)}},
      // A character no PC key types is refused (a beep), never dropped without a sound.
      {"utf8 outside code page 437 is refused",
       "\xe2\x82\xac"
       "a\xe4\xb8\xad",
       {Of(Kind::Refused), Ch('a'), Of(Kind::Refused)}},
      {"symbols at control codes are refused, not control keys",
       "\xe2\x98\xba\xe2\x8c\x82\xe2\x99\xa5"
       "a",
       {Of(Kind::Refused), Of(Kind::Refused), Of(Kind::Refused), Ch('a')}},
      {"broken utf8 is refused",
       "\xc3"
       "a\x80"
       "b",
       {Of(Kind::Refused), Ch('a'), Of(Kind::Refused), Ch('b')}},
      {"an unfinished character at the pause is refused",
       "a\xe2\x82",
       {Ch('a'), Of(Kind::Refused)}},
      {"letters of names",
       "\xc3\xbc*.txt",
       {Ch(0x81), Ch('*'), Ch('.'), Ch('t'), Ch('x'), Ch('t')}},
      {"unknown CSI is dropped",
       "\x1b[?1004h\x1b[I\x1b[O"
       "a",
       {Ch('a')}},
      {"OSC answer is dropped", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {Ch('x')}},
      {"paste: text as typed keys, controls included",
       "\x1b[200~a\x03\x1a\tb\x1b[201~c",
       {Ch('a'), Ch(3), Ch(26), Ch(9), Ch('b'), Ch('c')}},
      // A paste never presses Enter: it stops at its first line end, whatever follows.
      {"paste: stops at the first line end", "\x1b[200~7\ndir\n*.TXT\n\x1b[201~", {Ch('7')}},
      {"paste: CR LF, CR or LF alike",
       "\x1b[200~x\r\ny\x1b[201~\x1b[200~z\r\x1b[201~\x1b[200~\nw\x1b[201~",
       {Ch('x'), Ch('z')}},
      {"paste: after the line end nothing is refused or escaped",
       "\x1b[200~a\n\xe2\x82\xac\xc3\xa9\x1b\x1b[A\x03\x1b[201~b\r",
       {Ch('a'), Ch('b'), Ch(13)}},
      {"paste: a broken character after the line end does not hide the paste's end",
       "\x1b[200~a\n\xe2\x1b[201~b\xe2\x82\x1b[200~\r\xf0\x9f\x1b[201~c",
       {Ch('a'), Ch('b'), Of(Kind::Refused), Ch('c')}},
      {"paste: typing after it is keys again", "\x1b[200~a\nb\x1b[201~\r", {Ch('a'), Ch(13)}},
      {"paste: utf8", "\x1b[200~\xc3\xa9\xe2\x82\xac\x1b[201~", {Ch(0x82), Of(Kind::Refused)}},
      {"device attributes", "\x1b[?63;1;2;4;6c", {Of(Kind::DeviceAttributes, {63, 1, 2, 4, 6})}},
      {"kitty answer ok", "\x1b_Gi=31;OK\x1b\\", {Of(Kind::KittyGraphics, {}, true)}},
      {"kitty answer error", "\x1b_Gi=31;ENOENT:x\x1b\\", {Of(Kind::KittyGraphics, {}, false)}},
      {"cell size", "\x1b[6;14;8t", {Of(Kind::CellSize, {14, 8})}},
      {"mode report", "\x1b[?2026;2$y", {Of(Kind::ModeReport, {2026, 2})}},
      {"ctrl at", std::string("\0", 1), {Ext(3)}},
  };
  return cases;
}

TEST(KeyDecoder, DecodesEachSequence) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Decode(c.bytes), c.want) << c.name;
  }
}

// Terminals and ssh split their writes anywhere: the result must not depend on where.
TEST(KeyDecoder, SameResultWhenSplitAnywhere) {
  for (const Case& c : Cases()) {
    // Both parts hold at least one byte, and a case of one byte is not cut at all. No flush comes
    // between the parts: \x1b and then [A must still be one arrow key, not Escape and two
    // characters.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder d;
      std::vector<InputEvent> out;
      d.feed(std::string_view(c.bytes).substr(0, cut), out);
      d.feed(std::string_view(c.bytes).substr(cut), out);
      d.flush(out);
      EXPECT_EQ(out, c.want) << c.name << " cut at " << cut;
    }
  }
}

TEST(KeyDecoder, SameResultWhenBytesArriveOneByOne) {
  for (const Case& c : Cases()) {
    KeyDecoder d;
    std::vector<InputEvent> out;
    // The length of 1 keeps a zero byte as data. Longer characters now come in several calls: the
    // decoder has to gather E2, 94 and 8C before it can give Ch(0xDA).
    for (char b : c.bytes) d.feed(std::string(1, b), out);
    d.flush(out);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(KeyDecoder, IncompleteSequenceWaitsForMoreOrForThePause) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  // This could still become Home (\x1b[1~), F5 (\x1b[15~) or a modified arrow, so nothing may come
  // out yet.
  d.feed("\x1b[1", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  d.feed("5~", out);
  EXPECT_EQ(out, std::vector<InputEvent>{Ext(63)});
  EXPECT_FALSE(d.pending());

  out.clear();
  d.feed("\x1b[", out);  // Alt+[ : only the pause tells it from a sequence
  EXPECT_TRUE(out.empty());
  d.flush(out);
  EXPECT_EQ(out, (std::vector<InputEvent>{Ext(26)}));
  EXPECT_FALSE(d.pending());

  out.clear();
  d.feed("\x1b", out);  // a lone Escape waits for the pause too
  EXPECT_TRUE(out.empty());
  d.flush(out);
  EXPECT_EQ(out, (std::vector<InputEvent>{Ch(27)}));
}

// A pasted Escape before something that looks like the end of the paste is text.
TEST(KeyDecoder, PastedEscapeIsNeverAnAltKey) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  // The last three bytes are also how the paste's end marker \x1b[201~ begins, so they can't be
  // decided yet.
  d.feed("\x1b[200~a\x1b[2", out);
  // The pause shows they were text: they come out as three characters, not as Alt+[ and 2. The
  // paste stays open until the whole marker arrives in the next call.
  d.flush(out);
  d.feed("\x1b[201~", out);
  EXPECT_EQ(out, (std::vector<InputEvent>{Ch('a'), Ch(27), Ch('['), Ch('2')}));
  EXPECT_FALSE(d.pasting());
}

TEST(KeyDecoder, PasteEndMarkerSplitAcrossReads) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  d.feed("\x1b[200~ab\x1b[2", out);
  EXPECT_TRUE(d.pasting());
  // The rest of the marker closes the paste before \x03 is read, so that byte gives Break; inside
  // the paste it would have been the character Ch(3).
  d.feed("01~\x03", out);
  EXPECT_FALSE(d.pasting());
  EXPECT_EQ(out, (std::vector<InputEvent>{Ch('a'), Ch('b'), Of(Kind::Break)}));
}

}  // namespace
