/*
 * Turns UTF-8 bytes into code points and back. A decoder carries a half-read sequence from one
 * feed to the next, with the range its next byte must lie in, and reports the outcome of each
 * step; Next drives a fresh decoder over a string, while Append encodes without checking its
 * input.
 */
#include "host/utf8.h"

#include "host/base/utf8_bytes.h"

namespace host::utf8 {

void Decoder::reset() {
  have_ = 0;
  need_ = 0;
  ended_ = false;
  low_ = 0x80;
  high_ = 0xBF;
}

Decoder::Step Decoder::feed(uint8_t byte) {
  if (ended_) reset();
  if (need_ > 0) {
    if (byte < low_ || byte > high_) {
      // have_ stays, so bytes() still gives the broken sequence; the caller has to feed this byte
      // again, and that call resets first.
      need_ = 0;
      ended_ = true;
      return Step::Cut;
    }
    bytes_[have_++] = byte;
    code_ = (code_ << 6) | (byte & 0x3F);
    low_ = 0x80;
    high_ = 0xBF;
    if (--need_ > 0) return Step::More;
    ended_ = true;
    return Step::Char;
  }
  bytes_[0] = byte;
  have_ = 1;
  if (byte < 0x80) {
    code_ = byte;
    ended_ = true;
    return Step::Char;
  }
  if (byte < 0xC2 || byte > 0xF4) {  // never the start of a valid sequence
    ended_ = true;
    return Step::Invalid;
  }
  need_ = static_cast<int>(base::utf8::SequenceLength(byte)) - 1;
  // 0xE2 expects 2 more bytes, so the mask is 0x0F and 2 is kept; 0x82 and 0xAC then make it
  // 0x20AC.
  code_ = byte & (0x3F >> need_);  // the lead byte's share of the code point
  if (byte == 0xE0) low_ = 0xA0;   // no overlong forms
  if (byte == 0xED) high_ = 0x9F;  // no surrogates
  if (byte == 0xF0) low_ = 0x90;
  if (byte == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
  return Step::More;
}

std::optional<char32_t> Next(std::string_view text, std::size_t& pos) {
  Decoder decoder;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const Decoder::Step step = decoder.feed(static_cast<uint8_t>(text[i]));
    if (step == Decoder::Step::More) continue;
    if (step != Decoder::Step::Char) return std::nullopt;
    pos = i + 1;
    return decoder.code();
  }
  // Text that runs out in mid-character ends here, as does an empty rest.
  return std::nullopt;
}

void Append(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace host::utf8
