#pragma once

#include <cstddef>
#include <string_view>

// What the bytes of UTF-8 say of the characters they form, for text that is counted and cut
// by character without being decoded (and may not be valid UTF-8 at all): each byte that is
// not a continuation byte starts a character.
namespace base::utf8 {

// A byte that only continues the character before it.
constexpr bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The bytes a character takes, by its first byte; 1 for a byte that starts no sequence.
constexpr std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 1;
}

// The characters of `text`: the bytes that are not continuation bytes.
constexpr std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += !IsContinuation(static_cast<unsigned char>(c));
  return count;
}

// Where character `index` of `text` starts; text.size() when it has fewer characters.
constexpr std::size_t CharacterOffset(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    if (!IsContinuation(static_cast<unsigned char>(text[at])) && index-- == 0) break;
  }
  return at;
}

}  // namespace base::utf8
