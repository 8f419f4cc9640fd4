#include "frontends/terminal/keys.h"

#include <charconv>
#include <optional>

#include "host/cp437.h"
#include "host/utf8.h"

namespace term {
namespace {

namespace ascii = host::ascii;
constexpr char kEsc = static_cast<char>(ascii::Escape);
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

using host::Key;
namespace scan = host::scan;

constexpr Key Ext(uint8_t code) {
  return Key::Extended(code);
}

using host::vt::Form;
using host::vt::KeyOf;

// The unshifted key under each shifted character of the US layout.
constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
constexpr std::string_view kUnshifted = "1234567890-=[];'`\\,./";

// Alt and a key of the PC keyboard, as the terminal sends it: Escape, then what the key
// types. A shifted key gives the code of the key itself, as on the PC. Enter and Tab have
// none: Escape and then Enter typed at once must not lose the Enter.
std::optional<Key> AltOf(char sent) {
  const auto byte = static_cast<uint8_t>(sent);
  if (byte == ascii::Delete || byte == ascii::Backspace) return Ext(scan::AltBackspace);
  if (sent >= 'A' && sent <= 'Z') sent = static_cast<char>(sent - 'A' + 'a');
  if (const std::size_t at = kShifted.find(sent); at != std::string_view::npos) {
    sent = kUnshifted[at];
  }
  for (const host::AltKey& alt : host::kAltKeys) {
    if (alt.unshifted == sent) return Ext(alt.extended);
  }
  return std::nullopt;
}

}  // namespace

void KeyDecoder::typed(uint8_t code, std::vector<InputEvent>& out) {
  out.push_back(InputEvent::OfKey(host::Key::Char(code)));
}

void KeyDecoder::refused(std::vector<InputEvent>& out) {
  if (!pasteCut_) out.push_back(InputEvent{InputEvent::Kind::Refused, {}, {}, false});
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
  if (rest[0] == kEsc && pasting_ && pasteCut_) {
    feed(std::string_view(rest).substr(1), out);  // past the paste's first line end
  } else if (rest[0] == kEsc) {
    // In a paste an Escape is pasted text. Outside it the user pressed Escape, or Alt with a
    // key that also starts a sequence (Alt+[ or Alt+Shift+O), and nothing more came.
    const std::optional<host::Key> alt =
        !pasting_ && rest.size() > 1 ? AltOf(rest[1]) : std::nullopt;
    if (alt) {
      out.push_back(InputEvent::OfKey(*alt));
      feed(std::string_view(rest).substr(2), out);
    } else {
      typed(ascii::Escape, out);
      feed(std::string_view(rest).substr(1), out);
    }
  } else {
    refused(out);  // an unfinished UTF-8 character
  }
}

KeyDecoder::Parse KeyDecoder::parseOne(std::string_view in, std::size_t& used,
                                       std::vector<InputEvent>& out) {
  const auto b = static_cast<uint8_t>(in[0]);
  if (pasting_) {
    if (b == ascii::Escape) {
      if (in.size() < kPasteEnd.size() && kPasteEnd.starts_with(in)) return Parse::NeedMore;
      if (in.starts_with(kPasteEnd)) {
        pasting_ = false;
        pasteCut_ = false;
        used = kPasteEnd.size();
        return Parse::Done;
      }
    }
    used = 1;
    // Pasted lines would each press Enter: text meant to be read could run commands.
    if (b == ascii::Enter || b == ascii::LineFeed) pasteCut_ = true;
    if (pasteCut_) {
      if (b < 0x80) return Parse::Done;
      // A character is dropped whole, never split at a byte; a broken one ends before the
      // byte that broke it, which may start the end of the paste.
      host::utf8::Decoder skip;
      for (std::size_t i = 0; i < in.size(); ++i) {
        switch (skip.feed(static_cast<uint8_t>(in[i]))) {
          case host::utf8::Decoder::Step::More:
            continue;
          case host::utf8::Decoder::Step::Cut:
            used = i;
            return Parse::Done;
          default:
            used = i + 1;
            return Parse::Done;
        }
      }
      return Parse::NeedMore;
    }
    if (b >= 0x80) return parseUtf8(in, used, out);
    typed(b == ascii::Delete ? ascii::Backspace : b, out);
    return Parse::Done;
  }
  used = 1;
  switch (b) {
    case ascii::Escape:
      return parseEscape(in, used, out);
    case ascii::CtrlC:
      out.push_back(InputEvent{InputEvent::Kind::Break, {}, {}, false});
      return Parse::Done;
    case ascii::CtrlZ:
      out.push_back(InputEvent{InputEvent::Kind::Suspend, {}, {}, false});
      return Parse::Done;
    case ascii::Delete:
    case ascii::Backspace:
      typed(ascii::Backspace, out);
      return Parse::Done;
    case ascii::Nul:
      out.push_back(InputEvent::OfKey(Ext(scan::CtrlAt)));
      return Parse::Done;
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
        if (const std::optional<uint8_t> pc = host::Cp437KeyFor(decoder.code())) {
          typed(*pc, out);
        } else {
          refused(out);
        }
        return Parse::Done;
      case host::utf8::Decoder::Step::Invalid:
        used = i + 1;  // a stray continuation byte or an invalid lead
        refused(out);
        return Parse::Done;
      case host::utf8::Decoder::Step::Cut:
        used = i;  // broken character: refused, and go on from here
        refused(out);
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
      if (const std::optional<Key> key = KeyOf(Form::LinuxConsole, in[3])) {
        out.push_back(InputEvent::OfKey(*key));
      }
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
    std::optional<Key> key = KeyOf(Form::Ss3, in[2]);
    if (!key) key = KeyOf(Form::Keypad, in[2]);
    if (key) out.push_back(InputEvent::OfKey(*key));
    return Parse::Done;
  }
  if (kind == '_' || kind == 'P' || kind == ']' || kind == '^' || kind == 'X') {
    // A string sequence, ended by ST (ESC \) or, for OSC, BEL.
    for (std::size_t i = 2; i < in.size(); ++i) {
      std::size_t end = 0;
      if (static_cast<uint8_t>(in[i]) == ascii::Bel) end = i + 1;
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
  typed(ascii::Escape, out);
  used = 1;
  return Parse::Done;
}

void KeyDecoder::csi(std::string_view params, char final, std::vector<InputEvent>& out) {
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
  if (const std::optional<Key> key = KeyOf(Form::Csi, final)) {
    out.push_back(InputEvent::OfKey(*key));
  } else if (const std::optional<Key> fn = KeyOf(Form::CsiFunction, final)) {
    if (params.empty() || n[0] == 1) out.push_back(InputEvent::OfKey(*fn));
  } else if (final == 't') {
    if (n.size() == 3 && n[0] == 6) {
      out.push_back(InputEvent{InputEvent::Kind::CellSize, {}, {n[1], n[2]}, false});
    }
  } else if (final == '~') {
    if (n[0] == 200) {
      pasting_ = true;
      pasteCut_ = false;
    } else if (const std::optional<Key> tilde = KeyOf(Form::Tilde, n[0])) {
      out.push_back(InputEvent::OfKey(*tilde));
    }
  }
  // Anything else (focus reports and the like) is no key.
}

}  // namespace term
