#include "interpreter/console_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/cp437.h"
#include "host/key.h"
#include "interpreter/signals.h"

namespace dircmd {
namespace {

bool Printable(uint8_t b) {
  return b >= 0x20 && b < 0x7F;
}

bool ShownAsItself(uint8_t b) {
  return Printable(b) || b == '\a' || b == '\b' || b == '\t' || b == '\n' || b == '\r';
}

// The bytes shown as themselves, by byte: most of a text is runs of them, lines and all.
const std::array<bool, 256> kShownAsItself = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = ShownAsItself(static_cast<uint8_t>(b));
  return table;
}();

// Whether the eight bytes at `p` are all ASCII and none is Ctrl+Z: UTF-8 whatever comes
// around them, so a check can pass over them a word at a time.
bool PlainAsciiWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  const std::uint64_t z = word ^ (kOnes * host::ascii::CtrlZ);  // a zero byte where Ctrl+Z was
  return ((word | ((z - kOnes) & ~z)) & kHigh) == 0;
}

// Each byte as the console shows it: itself where the console acted on it or it is
// printable ASCII, else its code page 437 character in UTF-8.
const std::array<std::string, 256>& Forms() {
  static const auto* const forms = [] {
    auto* f = new std::array<std::string, 256>();
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<uint8_t>(b);
      if (ShownAsItself(byte)) {
        (*f)[b] = std::string(1, static_cast<char>(b));
      } else {
        host::utf8::Append((*f)[b], host::Cp437ToUnicode(byte));
      }
    }
    return f;
  }();
  return *forms;
}

void AppendCp437(std::string_view bytes, std::string& out) {
  for (char c : bytes) out += Forms()[static_cast<uint8_t>(c)];
}

}  // namespace

bool ConsoleText::feed(std::string_view bytes, std::string& out) {
  if (ended_) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == host::ascii::CtrlZ) {
      finish(out);
      ended_ = true;
      return false;
    }
    if (decoder_.idle() && kShownAsItself[b]) {  // the common case: a run of plain ASCII
      size_t end = i + 1;
      while (end < bytes.size() && kShownAsItself[static_cast<uint8_t>(bytes[end])]) ++end;
      out.append(bytes.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (charset_ == Charset::Undecided && b >= 0x80) decide(bytes.substr(i));
    if (charset_ != Charset::Utf8 || (b < 0x80 && decoder_.idle())) {
      out += Forms()[b];
      continue;
    }
    switch (decoder_.feed(b)) {
      case host::utf8::Decoder::Step::More:
        break;
      case host::utf8::Decoder::Step::Char:
        if (decoder_.code() < 0xA0) {
          AppendCp437(decoder_.bytes(), out);  // a C1 control
        } else {
          out.append(decoder_.bytes());
        }
        break;
      case host::utf8::Decoder::Step::Invalid:
        AppendCp437(decoder_.bytes(), out);
        decoder_.reset();
        charset_ = Charset::Cp437;
        break;
      case host::utf8::Decoder::Step::Cut:
        AppendCp437(decoder_.bytes(), out);
        decoder_.reset();
        charset_ = Charset::Cp437;
        out += Forms()[b];
        break;
    }
  }
  return true;
}

void ConsoleText::finish(std::string& out) {
  if (decoder_.idle()) return;
  AppendCp437(decoder_.bytes(), out);
  decoder_.reset();
}

void ConsoleText::decide(std::string_view rest) {
  Utf8Check check;
  check.feed(rest);
  charset_ = check.broken() ? Charset::Cp437 : Charset::Utf8;
}

bool Utf8Check::feed(std::string_view bytes) {
  if (broken_ || ended_) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (decoder_.idle()) {
      while (i + 8 <= bytes.size() && PlainAsciiWord(bytes.data() + i)) i += 8;
      if (i == bytes.size()) break;
    }
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (b == host::ascii::CtrlZ) {
      ended_ = true;
      return false;
    }
    if (b < 0x80 && decoder_.idle()) continue;
    const auto step = decoder_.feed(b);
    if (step == host::utf8::Decoder::Step::Invalid || step == host::utf8::Decoder::Step::Cut) {
      broken_ = true;
      return false;
    }
  }
  return true;
}

ConsoleText::Charset CharsetOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ConsoleText::Charset::Undecided;
  constexpr size_t kPiece = 256 * 1024;
  constexpr off_t kLongest = 64 << 20;  // read twice at most this much
  std::vector<char> buffer(kPiece);
  Utf8Check check;
  off_t at = 0;
  for (; at < kLongest; at += kPiece) {
    if (Interrupted()) break;  // the caller sees it too, and ends before showing anything
    const ssize_t n = pread(fd, buffer.data(), kPiece, at);
    if (n <= 0) break;
    if (!check.feed(std::string_view(buffer.data(), static_cast<size_t>(n)))) break;
  }
  if (check.broken()) return ConsoleText::Charset::Cp437;
  return at >= kLongest || check.valid() ? ConsoleText::Charset::Utf8 : ConsoleText::Charset::Cp437;
}

}  // namespace dircmd
