#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::utf8 {

// UTF-8 read one byte at a time, so that a character may be split across reads. Only the
// shortest form of a code point is valid: overlong forms, surrogates and code points above
// U+10FFFF form no character.
class Decoder {
 public:
  enum class Step {
    More,     // the character is not complete yet
    Char,     // code() is a whole character, bytes() its bytes
    Invalid,  // bytes(), this byte the last of them, form no character
    Cut,      // bytes() form no character; this byte is not among them and starts afresh
  };

  Step feed(uint8_t byte);
  char32_t code() const { return code_; }
  // The bytes of the character or the broken sequence just reported, or of the open one.
  std::string_view bytes() const { return {reinterpret_cast<const char*>(bytes_), have_}; }
  // No sequence is open: the next byte starts a character.
  bool idle() const { return need_ == 0; }
  void reset();

 private:
  uint8_t bytes_[4] = {};
  std::size_t have_ = 0;
  int need_ = 0;  // continuation bytes still expected
  bool ended_ = false;
  char32_t code_ = 0;
  uint8_t low_ = 0x80;  // allowed range of the next continuation byte
  uint8_t high_ = 0xBF;
};

// The character at `pos`, which moves past it; nullopt (and `pos` unchanged) when the bytes
// there are not a whole valid character.
std::optional<char32_t> Next(std::string_view text, std::size_t& pos);

void Append(std::string& out, char32_t code);

}  // namespace host::utf8
