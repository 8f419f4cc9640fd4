#pragma once
#include <string>
#include <string_view>

#include "host/utf8.h"

namespace dircmd {

// A text file shown on a terminal as the PC's console showed it, written in UTF-8 (which
// the program's screen turns back into the PC's characters):
// - a text that is UTF-8 throughout is shown as UTF-8; any other as code page 437, every
//   byte of it;
// - the console acted on bell, backspace, tab, line feed and carriage return only; every
//   other control byte (escape too) is drawn as its code page 437 symbol, so a file can
//   neither move the cursor nor send the terminal a query;
// - Ctrl+Z ends the text, as it ends a DOS text file.
// C1 controls, valid UTF-8 but never text, are drawn as the code page 437 characters of
// their bytes.
class ConsoleText {
 public:
  enum class Charset {
    Utf8,
    Cp437,
    // Not known in advance (the text comes through a pipe or from a device): decided at the
    // first byte outside ASCII by the bytes at hand; should the text turn out not to be
    // UTF-8 later, the rest of it is shown as code page 437.
    Undecided,
  };

  explicit ConsoleText(Charset charset) : charset_(charset) {}

  // Appends how `bytes` look to `out`; false once Ctrl+Z has ended the text (the bytes after
  // it are not looked at).
  bool feed(std::string_view bytes, std::string& out);
  // The end of the text: an unfinished UTF-8 sequence shows as its code page 437 bytes.
  void finish(std::string& out);
  bool ended() const { return ended_; }

 private:
  void decide(std::string_view rest);

  Charset charset_;
  host::utf8::Decoder decoder_;
  bool ended_ = false;
};

// Whether a text is UTF-8 throughout, up to its Ctrl+Z, fed in pieces.
class Utf8Check {
 public:
  // False once the bytes so far cannot be UTF-8 or Ctrl+Z has ended the text: nothing more
  // needs to be read.
  bool feed(std::string_view bytes);
  // Whether what was fed is UTF-8, its last character complete.
  bool valid() const { return !broken_ && decoder_.idle(); }
  // Whether what was fed cannot be the start of a UTF-8 text.
  bool broken() const { return broken_; }

 private:
  host::utf8::Decoder decoder_;
  bool broken_ = false;
  bool ended_ = false;
};

// How the text of `fd` is to be shown: a regular file is read (from its start, without
// moving its offset) as far as its Ctrl+Z, a very long one only in its first part; anything
// else is Undecided.
ConsoleText::Charset CharsetOf(int fd);

}  // namespace dircmd
