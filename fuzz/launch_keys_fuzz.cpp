// The launch bridge's keys: bytes from the user's terminal decoded as keys, and keys encoded
// as the bytes a terminal sends for them. Any bytes give no more keys than bytes; keys that
// have one meaning as bytes come back as themselves, whatever Backspace's byte is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/launch.h"

using fuzz::Check;

namespace {

// Keys whose bytes mean them and nothing else in any neighbourhood: Escape starts the
// sequences, LF and DEL are read as Enter and Backspace.
bool Unambiguous(host::Key key) {
  if (key.isExtended()) return !host::EncodeKey(key).empty();
  return key.code != 0x1B && key.code != '\n' && key.code != 0x7F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t erase = data[0] & 1 ? 0x7F : 0x08;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<host::Key> decoded = host::DecodeKeys(bytes);
  Check(decoded.size() <= bytes.size(), "no more keys than bytes");

  // The input as keys, two bytes each: a character, or an extended code after a 0.
  std::vector<host::Key> keys;
  std::string encoded;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<uint8_t>(bytes[i]);
    const auto second = static_cast<uint8_t>(bytes[i + 1]);
    const host::Key key = first == 0 ? host::Key::Extended(second) : host::Key::Char(first);
    if (!Unambiguous(key)) continue;
    keys.push_back(key);
    encoded += host::EncodeKey(key, erase);
  }
  Check(host::DecodeKeys(encoded) == keys, "keys come back from their bytes as themselves");
  return 0;
}
