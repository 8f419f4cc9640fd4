#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/utf8.h"

namespace host {

// Code page 437 as Unicode, with the graphic symbols of the PC character set for 0x01-0x1F
// and 0x7F (0x00 shows as a blank).
char32_t Cp437ToUnicode(uint8_t ch);
std::optional<uint8_t> UnicodeToCp437(char32_t code);
// The character code a PC key types for `code`: its code page 437 byte, but never a control
// code (below 32, or 127), whose symbols the code page shows but no key types as a character.
std::optional<uint8_t> Cp437KeyFor(char32_t code);

std::string Cp437ToUtf8(std::string_view bytes);

// A name or command line in the PC character set as the host spells it: the bytes below 128
// as they are (a control byte or a NUL stays itself, never a symbol), every other byte as the
// UTF-8 of its character.
std::string Cp437TextToUtf8(std::string_view bytes);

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
  bool idle() const { return utf8_.idle(); }

 private:
  utf8::Decoder utf8_;
};

}  // namespace host
