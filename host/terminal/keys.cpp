#include "host/terminal/keys.h"

#include <charconv>
#include <optional>

#include "host/cp437.h"
#include "host/utf8.h"

namespace term {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A string sequence (APC, DCS, OSC) that never ends is dropped rather than held for ever.
constexpr std::size_t kLongestString = 4096;

std::vector<int> Numbers(std::string_view text) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find(';', i);
    if (end == std::string_view::npos) end = text.size();
    int value = 0;
    std::from_chars(text.data() + i, text.data() + end, value);
    out.push_back(value);
    i = end + 1;
  }
  return out;
}

constexpr host::Key Ext(uint8_t code) {
  return host::Key::Extended(code);
}

// Alt and a key of the PC keyboard, as the terminal sends it: Escape, then what the key
// types. A shifted key gives the code of the key itself, as on the PC.
struct AltKey {
  char sent;
  host::Key key;
};
// Enter and Tab are left out: Escape and then Enter typed at once must not lose the Enter.
constexpr AltKey kAltKeys[] = {
    {'q', Ext(16)},  {'w', Ext(17)},  {'e', Ext(18)},    {'r', Ext(19)},  {'t', Ext(20)},
    {'y', Ext(21)},  {'u', Ext(22)},  {'i', Ext(23)},    {'o', Ext(24)},  {'p', Ext(25)},
    {'a', Ext(30)},  {'s', Ext(31)},  {'d', Ext(32)},    {'f', Ext(33)},  {'g', Ext(34)},
    {'h', Ext(35)},  {'j', Ext(36)},  {'k', Ext(37)},    {'l', Ext(38)},  {'z', Ext(44)},
    {'x', Ext(45)},  {'c', Ext(46)},  {'v', Ext(47)},    {'b', Ext(48)},  {'n', Ext(49)},
    {'m', Ext(50)},  {'1', Ext(120)}, {'2', Ext(121)},   {'3', Ext(122)}, {'4', Ext(123)},
    {'5', Ext(124)}, {'6', Ext(125)}, {'7', Ext(126)},   {'8', Ext(127)}, {'9', Ext(128)},
    {'0', Ext(129)}, {'-', Ext(130)}, {'=', Ext(131)},   {'[', Ext(26)},  {']', Ext(27)},
    {';', Ext(39)},  {'\'', Ext(40)}, {'`', Ext(41)},    {'\\', Ext(43)}, {',', Ext(51)},
    {'.', Ext(52)},  {'/', Ext(53)},  {'\x7f', Ext(14)}, {'\b', Ext(14)},
};
// The unshifted key under each shifted character of the US layout.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
constexpr std::string_view kUnshifted = "1234567890-=[];'`\\,./";

std::optional<host::Key> AltOf(char sent) {
  if (sent >= 'A' && sent <= 'Z') sent = static_cast<char>(sent - 'A' + 'a');
  if (const std::size_t at = kShifted.find(sent); at != std::string_view::npos) {
    sent = kUnshifted[at];
  }
  for (const AltKey& alt : kAltKeys) {
    if (alt.sent == sent) return alt.key;
  }
  return std::nullopt;
}

}  // namespace

void KeyDecoder::typed(uint8_t code, std::vector<InputEvent>& out) {
  out.push_back(InputEvent::OfKey(host::Key::Char(code)));
}

void KeyDecoder::feed(std::string_view bytes, std::vector<InputEvent>& out) {
  held_.append(bytes);
  std::size_t pos = 0;
  while (pos < held_.size()) {
    std::size_t used = 0;
    if (parseOne(std::string_view(held_).substr(pos), used, out) == Parse::NeedMore) break;
    pos += used;
  }
  held_.erase(0, pos);
}

void KeyDecoder::flush(std::vector<InputEvent>& out) {
  if (held_.empty()) return;
  std::string rest;
  rest.swap(held_);
  if (rest[0] == kEsc) {
    // In a paste an Escape is pasted text. Outside it the user pressed Escape, or Alt with a
    // key that also starts a sequence (Alt+[ or Alt+Shift+O), and nothing more came.
    const std::optional<host::Key> alt =
        !pasting_ && rest.size() > 1 ? AltOf(rest[1]) : std::nullopt;
    if (alt) {
      out.push_back(InputEvent::OfKey(*alt));
      feed(std::string_view(rest).substr(2), out);
    } else {
      typed(27, out);
      feed(std::string_view(rest).substr(1), out);
    }
  }
  // Otherwise an unfinished UTF-8 character: nothing sensible to type.
}

KeyDecoder::Parse KeyDecoder::parseOne(std::string_view in, std::size_t& used,
                                       std::vector<InputEvent>& out) {
  const auto b = static_cast<uint8_t>(in[0]);
  if (pasting_) {
    if (b == kEsc) {
      if (in.size() < kPasteEnd.size() && kPasteEnd.starts_with(in)) return Parse::NeedMore;
      if (in.starts_with(kPasteEnd)) {
        pasting_ = false;
        used = kPasteEnd.size();
        return Parse::Done;
      }
    }
    const bool afterCr = pasteAfterCr_;
    pasteAfterCr_ = b == '\r';
    used = 1;
    if (b == '\n') {
      if (!afterCr) typed(13, out);
      return Parse::Done;
    }
    if (b >= 0x80) {
      pasteAfterCr_ = false;
      return parseUtf8(in, used, out);
    }
    typed(b == 0x7f ? 8 : b, out);
    return Parse::Done;
  }
  used = 1;
  switch (b) {
    case kEsc:
      return parseEscape(in, used, out);
    case 0x03:
      out.push_back(InputEvent{InputEvent::Kind::Break, {}, {}, false});
      return Parse::Done;
    case 0x1a:
      out.push_back(InputEvent{InputEvent::Kind::Suspend, {}, {}, false});
      return Parse::Done;
    case 0x7f:
    case 0x08:
      typed(8, out);
      return Parse::Done;
    case 0x00:
      out.push_back(InputEvent::OfKey(Ext(3)));
      return Parse::Done;  // Ctrl+@
    default:
      break;
  }
  if (b < 0x80) {
    typed(b, out);  // printable, and Ctrl+letter as the PC codes 1 to 26 (Tab 9, Enter 13)
    return Parse::Done;
  }
  return parseUtf8(in, used, out);
}

KeyDecoder::Parse KeyDecoder::parseUtf8(std::string_view in, std::size_t& used,
                                        std::vector<InputEvent>& out) {
  host::utf8::Decoder decoder;
  for (std::size_t i = 0; i < in.size(); ++i) {
    switch (decoder.feed(static_cast<uint8_t>(in[i]))) {
      case host::utf8::Decoder::Step::More:
        continue;
      case host::utf8::Decoder::Step::Char:
        used = i + 1;
        if (auto pc = host::UnicodeToCp437(decoder.code()); pc && *pc != 0) typed(*pc, out);
        return Parse::Done;
      case host::utf8::Decoder::Step::Invalid:
        used = i + 1;  // a stray continuation byte or an invalid lead: dropped
        return Parse::Done;
      case host::utf8::Decoder::Step::Cut:
        used = i;  // broken character: drop what was read and go on from here
        return Parse::Done;
    }
  }
  return Parse::NeedMore;
}

KeyDecoder::Parse KeyDecoder::parseEscape(std::string_view in, std::size_t& used,
                                          std::vector<InputEvent>& out) {
  if (in.size() < 2) return Parse::NeedMore;
  const char kind = in[1];
  if (kind == '[') {
    if (in.size() < 3) return Parse::NeedMore;
    if (in[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A..E
      if (in.size() < 4) return Parse::NeedMore;
      used = 4;
      if (in[3] >= 'A' && in[3] <= 'E') out.push_back(InputEvent::OfKey(Ext(59 + in[3] - 'A')));
      return Parse::Done;
    }
    for (std::size_t i = 2; i < in.size(); ++i) {
      const auto c = static_cast<uint8_t>(in[i]);
      if (c >= 0x40 && c <= 0x7E) {
        used = i + 1;
        csi(in.substr(2, i - 2), static_cast<char>(c), out);
        return Parse::Done;
      }
      if (c < 0x20 || c > 0x3F) {
        // Not a sequence: Alt+[, then the bytes read as keys.
        out.push_back(InputEvent::OfKey(*AltOf('[')));
        used = 2;
        return Parse::Done;
      }
    }
    return Parse::NeedMore;
  }
  if (kind == 'O') {
    if (in.size() < 3) return Parse::NeedMore;
    used = 3;
    const char c = in[2];
    switch (c) {
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        out.push_back(InputEvent::OfKey(Ext(59 + c - 'P')));
        break;
      case 'A':
        out.push_back(InputEvent::OfKey(Ext(host::scan::Up)));
        break;
      case 'B':
        out.push_back(InputEvent::OfKey(Ext(host::scan::Down)));
        break;
      case 'C':
        out.push_back(InputEvent::OfKey(Ext(host::scan::Right)));
        break;
      case 'D':
        out.push_back(InputEvent::OfKey(Ext(host::scan::Left)));
        break;
      case 'H':
        out.push_back(InputEvent::OfKey(Ext(host::scan::Home)));
        break;
      case 'F':
        out.push_back(InputEvent::OfKey(Ext(host::scan::End)));
        break;
      case 'M':
        typed(13, out);
        break;  // keypad Enter
      default:
        // The application keypad: digits, operators and the point.
        if (c >= 'p' && c <= 'y')
          typed(static_cast<uint8_t>('0' + c - 'p'), out);
        else if (c == 'j')
          typed('*', out);
        else if (c == 'k')
          typed('+', out);
        else if (c == 'm')
          typed('-', out);
        else if (c == 'n')
          typed('.', out);
        else if (c == 'o')
          typed('/', out);
        break;
    }
    return Parse::Done;
  }
  if (kind == '_' || kind == 'P' || kind == ']' || kind == '^' || kind == 'X') {
    // A string sequence, ended by ST (ESC \) or, for OSC, BEL.
    for (std::size_t i = 2; i < in.size(); ++i) {
      std::size_t end = 0;
      if (in[i] == '\a') end = i + 1;
      if (in[i] == kEsc) {
        if (i + 1 >= in.size()) return Parse::NeedMore;
        end = i + 2;
      }
      if (end == 0) continue;
      used = end;
      const std::string_view body = in.substr(2, i - 2);
      if (kind == '_' && body.starts_with('G')) {
        const std::size_t semi = body.find(';');
        const bool ok = semi != std::string_view::npos && body.substr(semi + 1).starts_with("OK");
        out.push_back(InputEvent{InputEvent::Kind::KittyGraphics, {}, {}, ok});
      }
      return Parse::Done;
    }
    if (in.size() > kLongestString) {
      used = in.size();
      return Parse::Done;
    }
    return Parse::NeedMore;
  }
  // Alt+key arrives as Escape and the key. Escape before anything that has no Alt key here (a
  // second Escape, Enter, a blank, a character beyond ASCII) is the Escape key itself.
  if (const std::optional<host::Key> alt = AltOf(kind)) {
    out.push_back(InputEvent::OfKey(*alt));
    used = 2;
    return Parse::Done;
  }
  typed(27, out);
  used = 1;
  return Parse::Done;
}

void KeyDecoder::csi(std::string_view params, char final, std::vector<InputEvent>& out) {
  auto key = [&](uint8_t ext) { out.push_back(InputEvent::OfKey(Ext(ext))); };
  if (params.starts_with('?')) {
    if (final == 'c') {
      out.push_back(
          InputEvent{InputEvent::Kind::DeviceAttributes, {}, Numbers(params.substr(1)), false});
    } else if (final == 'y' && params.ends_with('$')) {
      out.push_back(InputEvent{
          InputEvent::Kind::ModeReport, {}, Numbers(params.substr(1, params.size() - 2)), false});
    }
    return;
  }
  const std::vector<int> n = Numbers(params);
  switch (final) {
    case 'A':
      key(host::scan::Up);
      return;
    case 'B':
      key(host::scan::Down);
      return;
    case 'C':
      key(host::scan::Right);
      return;
    case 'D':
      key(host::scan::Left);
      return;
    case 'H':
      key(host::scan::Home);
      return;
    case 'F':
      key(host::scan::End);
      return;
    case 'Z':
      key(15);
      return;  // Shift+Tab
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // F1 to F4 with a modifier come as CSI 1;m P; other numbers are reports.
      if (params.empty() || n[0] == 1) key(static_cast<uint8_t>(59 + final - 'P'));
      return;
    case 't':
      if (n.size() == 3 && n[0] == 6) {
        out.push_back(InputEvent{InputEvent::Kind::CellSize, {}, {n[1], n[2]}, false});
      }
      return;
    case '~':
      break;
    default:
      return;  // focus reports and the like
  }
  switch (n[0]) {
    case 1:
    case 7:
      key(host::scan::Home);
      return;
    case 2:
      key(host::scan::Ins);
      return;
    case 3:
      key(host::scan::Del);
      return;
    case 4:
    case 8:
      key(host::scan::End);
      return;
    case 5:
      key(host::scan::PgUp);
      return;
    case 6:
      key(host::scan::PgDn);
      return;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      key(static_cast<uint8_t>(59 + n[0] - 11));
      return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      key(static_cast<uint8_t>(64 + n[0] - 17));
      return;
    case 23:
      key(133);
      return;  // F11
    case 24:
      key(134);
      return;  // F12
    case 200:
      pasting_ = true;
      pasteAfterCr_ = false;
      return;
    default:
      return;
  }
}

}  // namespace term
