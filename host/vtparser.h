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

}  // namespace host
