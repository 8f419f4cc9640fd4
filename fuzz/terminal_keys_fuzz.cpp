// The terminal key decoder: the same events whether the terminal's bytes come at once, one
// at a time or in pieces; every pause that flushes takes what is held.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/terminal/keys.h"

using fuzz::Check;

namespace {

std::vector<term::InputEvent> Decode(std::string_view input, std::size_t piece) {
  term::KeyDecoder decoder;
  std::vector<term::InputEvent> events;
  if (piece == 0) {
    decoder.feed(input, events);
  } else {
    for (std::size_t at = 0; at < input.size(); at += piece) {
      decoder.feed(input.substr(at, piece), events);
    }
  }
  // Each pause flushes what is held; an Escape flushed may leave the start of another
  // sequence, which waits for the next pause.
  for (std::size_t pauses = 0; decoder.pending(); ++pauses) {
    Check(pauses <= input.size(), "every pause takes something held");
    decoder.flush(events);
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 2;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<term::InputEvent> whole = Decode(input, 0);
  Check(Decode(input, 1) == whole, "one byte at a time gives what the whole input gives");
  Check(Decode(input, piece) == whole, "pieces give what the whole input gives");
  return 0;
}
