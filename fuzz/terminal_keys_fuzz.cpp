// The terminal key decoder: the same events whether the terminal's bytes come at once or cut
// at any point; a pause, which flushes what is held as the front-end's timer does, leaves
// the bytes after it meaning what they mean alone once nothing is held.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/terminal/keys.h"
#include "fuzz/check.h"

using fuzz::Check;

namespace {

// Each pause flushes what is held; an Escape flushed may leave the start of another
// sequence, which waits for the next pause.
void FlushAll(term::KeyDecoder& decoder, std::size_t held, std::vector<term::InputEvent>& events) {
  for (std::size_t pauses = 0; decoder.pending(); ++pauses) {
    Check(pauses <= held, "every pause takes something held");
    decoder.flush(events);
  }
}

std::vector<term::InputEvent> Decode(std::string_view input, std::size_t cut) {
  term::KeyDecoder decoder;
  std::vector<term::InputEvent> events;
  decoder.feed(input.substr(0, cut), events);
  decoder.feed(input.substr(cut), events);
  FlushAll(decoder, input.size(), events);
  return events;
}

// Pieces of `piece` bytes with a pause after each: the timer flushes once when something is
// held, as it does after a while without a byte.
void Paused(std::string_view input, std::size_t piece) {
  term::KeyDecoder decoder;
  std::vector<term::InputEvent> events;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    decoder.feed(input.substr(at, piece), events);
    if (!decoder.pending()) continue;
    decoder.flush(events);
    const std::size_t next = at + piece;
    if (decoder.pending() || decoder.pasting() || next >= input.size()) continue;
    // Nothing held and no paste going on: what follows means what it means alone.
    std::vector<term::InputEvent> rest;
    term::KeyDecoder after = decoder;
    after.feed(input.substr(next), rest);
    FlushAll(after, input.size(), rest);
    Check(rest == Decode(input.substr(next), 0), "after a pause, what follows is read afresh");
  }
  FlushAll(decoder, input.size(), events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<term::InputEvent> whole = Decode(input, input.size());
  for (std::size_t cut = 0; cut < input.size(); ++cut) {
    Check(Decode(input, cut) == whole, "a cut anywhere gives what the whole input gives");
  }
  Paused(input, piece);
  return 0;
}
