// The terminal escape-sequence parser: the same findings whether the bytes come at once, cut
// at any point or one at a time; text runs never hold a control byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "host/cp437.h"
#include "host/vtparser.h"

using fuzz::Check;

namespace {

// Every finding as a token; neighbouring text runs are one, as how text is cut into runs
// depends on where the input was cut.
class Recorder final : public host::VtHandler {
 public:
  std::vector<std::string> events;

  void text(std::string_view bytes) override {
    Check(!bytes.empty(), "a text run is never empty");
    for (char c : bytes) {
      const auto b = static_cast<uint8_t>(c);
      Check(b >= 0x20 && b != 0x7F, "text holds no control byte");
    }
    if (!events.empty() && events.back().starts_with("T:")) {
      events.back() += bytes;
    } else {
      events.push_back("T:" + std::string(bytes));
    }
  }
  void control(uint8_t byte) override {
    Check(byte < 0x20 && byte != 0x1B && byte != 0x18 && byte != 0x1A,
          "a control is a C0 byte other than ESC, CAN and SUB");
    events.push_back("C:" + std::to_string(byte));
  }
  void csi(const host::CsiSequence& seq) override {
    Check(seq.count <= host::CsiSequence::kMaxParams, "no more parameters than kept");
    std::string e = "CSI:";
    e += seq.marker;
    for (std::size_t i = 0; i < seq.count; ++i) e += std::to_string(seq.params[i]) + ";";
    e += seq.intermediates[0];
    e += seq.intermediates[1];
    e += seq.final;
    events.push_back(e);
  }
  void escape(char intermediate, char final) override {
    events.push_back(std::string("ESC:") + intermediate + final);
  }
};

std::vector<std::string> Parse(std::string_view input, std::size_t cut) {
  Recorder recorder;
  host::VtParser parser(recorder);
  parser.feed(input.substr(0, cut));
  parser.feed(input.substr(cut));
  return recorder.events;
}

std::vector<std::string> ByteByByte(std::string_view input) {
  Recorder recorder;
  host::VtParser parser(recorder);
  for (std::size_t at = 0; at < input.size(); ++at) parser.feed(input.substr(at, 1));
  return recorder.events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> whole = Parse(input, input.size());
  for (std::size_t cut = 0; cut < input.size(); ++cut) {
    Check(Parse(input, cut) == whole, "a cut anywhere gives what the whole input gives");
  }
  Check(ByteByByte(input) == whole, "one byte at a time gives what the whole input gives");

  // UTF-8 to code page 437: one character out for each valid sequence or stray byte.
  host::Cp437Decoder decoder;
  std::string out;
  for (char c : input) decoder.feed(static_cast<uint8_t>(c), out);
  decoder.flush(out);
  Check(decoder.idle(), "nothing is held after a flush");
  Check(out.size() <= input.size(), "decoding never makes more characters than bytes");
  return 0;
}
