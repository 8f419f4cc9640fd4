#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// A control sequence introduced by ESC [: parameters (a missing one is 0), an optional
// private marker ('?', '>', '<', '=') and up to two intermediate bytes.
struct CsiSequence {
  static constexpr std::size_t kMaxParams = 16;
  std::array<int, kMaxParams> params{};
  std::size_t count = 0;  // parameters given; "CSI m" has none, "CSI ;m" two
  char marker = 0;
  char intermediates[2] = {0, 0};
  char final = 0;

  // Parameter i, or `fallback` when it is missing or 0 (the usual "default 1" rule).
  int param(std::size_t i, int fallback) const {
    return i < count && params[i] != 0 ? params[i] : fallback;
  }
};

// What the parser finds, in order. Text never holds a control byte: it is a run of bytes
// 0x20-0x7E and 0x80-0xFF (UTF-8 or code page 437, for the handler to decode).
class VtHandler {
 public:
  virtual ~VtHandler() = default;
  virtual void text(std::string_view bytes) = 0;
  virtual void control(uint8_t byte) = 0;  // a C0 control other than ESC, CAN and SUB
  virtual void csi(const CsiSequence& sequence) = 0;
  virtual void escape(char intermediate, char final) = 0;  // ESC [intermediate] final
};

// A small terminal escape-sequence parser. State carries over between calls, so a
// sequence may be split anywhere. OSC, DCS, SOS, PM and APC strings are swallowed up to
// their terminator (BEL for OSC, or ESC \); CAN and SUB abandon a sequence. Eight-bit C1
// codes are not recognised: bytes 0x80-0x9F are text, as UTF-8 and code page 437 need.
class VtParser {
 public:
  explicit VtParser(VtHandler& handler) : handler_(handler) {}

  void feed(std::string_view bytes);
  // Between sequences: the next byte is read as text or a control.
  bool idle() const { return state_ == State::Ground; }

 private:
  enum class State { Ground, Escape, EscapeIntermediate, CsiParam, CsiIgnore, String, StringEsc };

  void startCsi();
  void csiByte(uint8_t byte);
  void escapeByte(uint8_t byte);

  VtHandler& handler_;
  State state_ = State::Ground;
  CsiSequence csi_;
  bool paramStarted_ = false;
  std::size_t intermediateCount_ = 0;
  char escIntermediate_ = 0;
  bool stringEndsOnBel_ = false;
};

// UTF-8 to code page 437, byte by byte, with the state kept between calls. A valid
// character that code page 437 can show becomes its code page 437 form. Any other sequence
// stands for its own bytes as code page 437: old text files are code page 437, and many of
// their byte pairs (a box's corner after a line, CD BB) happen to be valid UTF-8 for
// characters no PC could show. Overlong forms, surrogates and code points above U+10FFFF
// are not valid.
class Cp437Decoder {
 public:
  // Appends what `byte` completes to `out` (nothing while a sequence is still open).
  void feed(uint8_t byte, std::string& out);
  // Gives back the bytes of an unfinished sequence as code page 437 (at a control byte or
  // the end of the output).
  void flush(std::string& out);
  bool idle() const { return need_ == 0; }

 private:
  uint8_t pending_[4] = {};
  int have_ = 0;
  int need_ = 0;  // continuation bytes still expected
  char32_t code_ = 0;
  uint8_t low_ = 0x80;  // allowed range of the next continuation byte
  uint8_t high_ = 0xBF;
};

}  // namespace host
