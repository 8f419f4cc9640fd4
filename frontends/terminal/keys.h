#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/key.h"

namespace term {

// One thing the terminal sent: a PC key, a request the front-end handles itself, or the
// answer to one of the queries sent at start.
struct InputEvent {
  enum class Kind {
    Key,               // `key`
    Break,             // Ctrl+C: Ctrl+Break, never a key
    Suspend,           // Ctrl+Z
    DeviceAttributes,  // primary device attributes; `params` holds them
    KittyGraphics,     // the graphics query was answered; `ok` tells whether it worked
    CellSize,          // `params` = {height, width} of a cell in pixels
    ModeReport,        // `params` = {mode, state} of a DEC private mode
    Refused,           // a character the PC has no key for (or broken UTF-8): a beep, no key
  };
  Kind kind = Kind::Key;
  host::Key key;
  std::vector<int> params;
  bool ok = false;

  static InputEvent OfKey(host::Key k) { return InputEvent{Kind::Key, k, {}, false}; }
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Turns the bytes a VT-style terminal sends into PC keys. Bytes may arrive split anywhere;
// an incomplete sequence waits for more. Escape and a letter, digit or punctuation key at
// once is Alt with that key, as the PC codes it (0 and the key's scan code). A lone Escape
// cannot be told from the start of a sequence, so the caller gives `flush` once no byte has
// come for a short while. A bracketed paste is typed up to its first line end; the rest of it
// is dropped, so a paste never presses Enter.
class KeyDecoder {
 public:
  void feed(std::string_view bytes, std::vector<InputEvent>& out);
  // The bytes held are not the start of a sequence after all: Escape and what followed it.
  void flush(std::vector<InputEvent>& out);
  bool pending() const { return !held_.empty(); }
  bool pasting() const { return pasting_; }

 private:
  enum class Parse { Done, NeedMore };
  Parse parseOne(std::string_view in, std::size_t& used, std::vector<InputEvent>& out);
  Parse parseEscape(std::string_view in, std::size_t& used, std::vector<InputEvent>& out);
  Parse parseUtf8(std::string_view in, std::size_t& used, std::vector<InputEvent>& out);
  void csi(std::string_view params, char final, std::vector<InputEvent>& out);
  void typed(uint8_t code, std::vector<InputEvent>& out);
  void refused(std::vector<InputEvent>& out);

  std::string held_;
  bool pasting_ = false;
  bool pasteCut_ = false;  // the paste reached a line end: nothing more of it is typed
};

}  // namespace term
