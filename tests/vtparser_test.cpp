/*
 * Feeds byte strings to the escape sequence parser and the UTF-8 to code page 437 decoder and
 * compares the results with tables. Recorder turns the parser's callbacks into a list of tokens,
 * in the order they arrive. The same parse table is run whole, cut in two at each position and
 * byte by byte, so the parser has to carry its state from one feed to the next. The decoder may
 * hold back bytes of an unfinished sequence, so its users must call flush when the input ends.
 */
#include "host/vtparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"

namespace {

// Writes every finding as a short token, so a case reads as input and expected tokens.
// Adjacent text runs are merged: how the text is cut into runs is not part of the contract.
class Recorder final : public host::VtHandler {
 public:
  std::vector<std::string> events;

  void text(std::string_view bytes) override {
    for (char c : bytes) {
      // The cast matters: where char is signed, a byte such as 0xC3 is negative and would count as
      // below 0x20. No case expects this token, so a control byte handed over as text fails the
      // comparison.
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
        events.push_back("BAD TEXT BYTE");
        return;
      }
    }
    // Fed byte by byte, "hello" starts as T:h and grows to T:hello. A control or sequence in
    // between is the last event instead, so the text after it starts a new token.
    if (!events.empty() && events.back().starts_with("T:")) {
      events.back() += bytes;
    } else {
      events.push_back("T:" + std::string(bytes));
    }
  }
  void control(uint8_t byte) override { events.push_back("C:" + std::to_string(byte)); }
  void csi(const host::CsiSequence& seq) override {
    std::string e = "CSI:";
    if (seq.marker != 0) e += seq.marker;
    // Parameters are joined with ';' whatever separated them in the input, and an omitted one
    // appears as 0: ESC [ ; 5 H gives CSI:0;5H.
    for (std::size_t i = 0; i < seq.count; ++i) {
      if (i > 0) e += ';';
      e += std::to_string(seq.params[i]);
    }
    // Unused places in the intermediates hold 0 and are left out of the token.
    for (char c : seq.intermediates) {
      if (c != 0) e += c;
    }
    e += seq.final;
    events.push_back(e);
  }
  void escape(char intermediate, char final) override {
    std::string e = "ESC:";
    if (intermediate != 0) e += intermediate;
    e += final;
    events.push_back(e);
  }
};

struct ParseCase {
  const char* name;
  std::string input;
  std::vector<std::string> events;
};

// Some inputs are split into adjacent literals because a hex escape takes in each hex digit that
// follows: "\x7fb" would be read as one escape, not as DEL and the letter b.
std::vector<ParseCase> ParseCases() {
  // A malformed CSI is swallowed up to its final byte, so ESC [ 1 ? h Z leaves just the Z. CAN and
  // SUB drop a sequence at once, while a byte above 127 drops it and is itself passed on as text.
  return {
      {"plain text", "hello", {"T:hello"}},
      {"controls between text",
       "a\r\nb\tc\bd\a",
       {"T:a", "C:13", "C:10", "T:b", "C:9", "T:c", "C:8", "T:d", "C:7"}},
      {"csi without parameters", "\x1b[m", {"CSI:m"}},
      {"csi with parameters", "\x1b[1;31m", {"CSI:1;31m"}},
      {"empty parameters count", "\x1b[;5H", {"CSI:0;5H"}},
      {"private marker", "\x1b[?25l", {"CSI:?25l"}},
      {"secondary attributes", "\x1b[>c", {"CSI:>c"}},
      {"intermediate", "\x1b[2 q", {"CSI:2 q"}},
      {"colon separates too", "\x1b[38:5:196m", {"CSI:38;5;196m"}},
      {"huge parameter is capped", "\x1b[999999A", {"CSI:65535A"}},
      {"more than sixteen parameters keep sixteen",
       "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m",
       {"CSI:1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"}},
      {"control inside csi is executed", "\x1b[2\n;3H", {"C:10", "CSI:2;3H"}},
      {"esc inside csi starts again", "\x1b[12\x1b[3D", {"CSI:3D"}},
      {"can abandons csi", "\x1b[12\x18X", {"T:X"}},
      {"sub abandons escape", "\x1b\x1aY", {"T:Y"}},
      {"marker after a parameter is ignored", "\x1b[1?hZ", {"T:Z"}},
      {"parameter after intermediate is ignored", "\x1b[ 1qZ", {"T:Z"}},
      {"simple escapes",
       "\x1b"
       "7\x1b"
       "8\x1bM",
       {"ESC:7", "ESC:8", "ESC:M"}},
      {"escape with intermediate", "\x1b(B\x1b#8", {"ESC:(B", "ESC:#8"}},
      {"osc ended by bel", "\x1b]0;title\x07Z", {"T:Z"}},
      {"osc ended by st", "\x1b]2;t\x1b\\Z", {"T:Z"}},
      {"dcs not ended by bel", "\x1bPq#0\x07more\x1b\\Z", {"T:Z"}},
      {"apc and pm swallowed", "\x1b_x\x1b\\\x1b^y\x1b\\Z", {"T:Z"}},
      {"string ended by another escape", "\x1b]0;t\x1b[1mZ", {"CSI:1m", "T:Z"}},
      {"eight-bit bytes are text", "\xc3\xa9\x9b\x85", {"T:\xc3\xa9\x9b\x85"}},
      {"eight-bit byte ends a sequence as text", "\x1b[1\xe2Z", {"T:\xe2Z"}},
      {"del ignored",
       "a\x7f"
       "b",
       {"T:ab"}},
      {"can and sub in text ignored",
       "a\x18\x1a"
       "b",
       {"T:ab"}},
  };
}

TEST(VtParser, FindsTextControlsAndSequences) {
  for (const ParseCase& c : ParseCases()) {
    // A new parser for each case, so that a sequence left open by one cannot swallow the start of
    // the next.
    Recorder r;
    host::VtParser parser(r);
    parser.feed(c.input);
    EXPECT_EQ(r.events, c.events) << c.name;
  }
}

TEST(VtParser, SplitAnywhereGivesTheSameFindings) {
  for (const ParseCase& c : ParseCases()) {
    // Both pieces are non-empty: ESC [ m is cut after byte 1 and after byte 2. The expected tokens
    // are the same as for the uncut input.
    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
      Recorder r;
      host::VtParser parser(r);
      parser.feed(std::string_view(c.input).substr(0, cut));
      parser.feed(std::string_view(c.input).substr(cut));
      EXPECT_EQ(r.events, c.events) << c.name << " cut at " << cut;
    }
    Recorder r;
    host::VtParser parser(r);
    // The view points at the loop variable and is good just for this call; Recorder copies the
    // text it is given.
    for (char ch : c.input) parser.feed(std::string_view(&ch, 1));
    EXPECT_EQ(r.events, c.events) << c.name << " byte by byte";
  }
}

TEST(VtParser, DefaultParameterRule) {
  struct Seq final : host::VtHandler {
    host::CsiSequence last;
    void text(std::string_view) override {}
    void control(uint8_t) override {}
    // Copies the sequence, so the checks below do not depend on the parser's own object after the
    // callback returns.
    void csi(const host::CsiSequence& seq) override { last = seq; }
    void escape(char, char) override {}
  } h;
  host::VtParser parser(h);
  parser.feed("\x1b[0;7H");
  EXPECT_EQ(h.last.param(0, 1), 1);  // 0 means the default
  EXPECT_EQ(h.last.param(1, 1), 7);
  EXPECT_EQ(h.last.param(2, 1), 1);  // missing
}

struct DecodeCase {
  const char* name;
  std::string input;
  std::string cp437;
};

// Valid UTF-8 with a code page 437 form becomes one byte; other input comes out unchanged. In C3
// C3 A9 the first C3 is given up when no continuation byte follows, and the second starts afresh
// and yields 0x82. C0 AF would work out to '/' if overlong forms were accepted, so it must stay
// two bytes.
std::vector<DecodeCase> DecodeCases() {
  return {
      {"ascii", "abc", "abc"},
      {"two-byte", "\xc3\xa9", "\x82"},                     // e acute
      {"three-byte box drawing", "\xe2\x94\x80", "\xc4"},   // light horizontal
      {"symbol of the low range", "\xe2\x98\xba", "\x01"},  // white smiling face
      {"four-byte without a form gives its bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"three-byte without a form gives its bytes", "\xe4\xb8\xad", "\xe4\xb8\xad"},
      {"box corner after a line is not a Greek letter", "\xc9\xcd\xcd\xbb", "\xc9\xcd\xcd\xbb"},
      {"lone continuation byte is code page 437", "\x82", "\x82"},
      {"broken sequence gives its bytes",
       "\xc3"
       "A",
       "\xc3"
       "A"},
      {"broken in the third byte",
       "\xe2\x94"
       "A",
       "\xe2\x94"
       "A"},
      {"overlong two-byte", "\xc0\xaf", "\xc0\xaf"},
      {"overlong three-byte", "\xe0\x80\xaf", "\xe0\x80\xaf"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"above the last code point", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},
      {"never a lead byte", "\xff\xfe", "\xff\xfe"},
      {"code page 437 text", "\x9c\xae\xaf", "\x9c\xae\xaf"},
      {"lead byte then a new lead", "\xc3\xc3\xa9", "\xc3\x82"},
  };
}

TEST(Cp437Decoder, MapsUtf8AndKeepsOtherBytes) {
  for (const DecodeCase& c : DecodeCases()) {
    host::Cp437Decoder decoder;
    std::string out;
    for (char ch : c.input) decoder.feed(static_cast<uint8_t>(ch), out);
    // Releases bytes still held at the end of the input, such as an incomplete sequence;
    // afterwards the decoder must be idle again.
    decoder.flush(out);
    EXPECT_EQ(out, c.cp437) << c.name;
    EXPECT_TRUE(decoder.idle()) << c.name;
  }
}

TEST(Cp437Decoder, UnfinishedSequenceWaitsUntilFlushed) {
  host::Cp437Decoder decoder;
  std::string out;
  decoder.feed(0xE2, out);
  decoder.feed(0x94, out);
  // Nothing comes out while E2 94 could still become a character; the third byte completes U+2500,
  // which is 0xC4.
  EXPECT_EQ(out, "");
  EXPECT_FALSE(decoder.idle());
  decoder.feed(0x80, out);  // completed by a later read
  EXPECT_EQ(out, "\xc4");
  decoder.feed(0xE2, out);
  decoder.flush(out);  // the output ended inside a sequence
  EXPECT_EQ(out, "\xc4\xe2");
}

}  // namespace
