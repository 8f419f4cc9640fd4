#include "host/vtparser.h"

namespace host {
namespace {

constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDel = 0x7F;
constexpr int kMaxParamValue = 65535;

bool IsText(uint8_t byte) {
  return byte >= 0x20 && byte != kDel;
}
bool IsFinal(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
bool IsIntermediate(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}

}  // namespace

void VtParser::feed(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const uint8_t byte = data[i];
    if (state_ == State::Ground) {
      if (IsText(byte)) {
        // The hot path: a run of text handed over in one piece.
        std::size_t end = i + 1;
        while (end < size && IsText(data[end])) ++end;
        handler_.text(bytes.substr(i, end - i));
        i = end;
        continue;
      }
      if (byte == kEsc) {
        state_ = State::Escape;
      } else if (byte < 0x20 && byte != kCan && byte != kSub) {
        handler_.control(byte);
      }
      ++i;
      continue;
    }

    // Inside a sequence. CAN and SUB abandon it; ESC starts a new one (except that in a
    // string it may be the first half of the terminator).
    if (state_ == State::String) {
      if (byte == kEsc) {
        state_ = State::StringEsc;
      } else if (byte == kCan || byte == kSub || (byte == kBel && stringEndsOnBel_)) {
        state_ = State::Ground;
      }
      ++i;
      continue;
    }
    if (state_ == State::StringEsc) {
      if (byte == '\\') {  // ESC \ is ST, the string terminator
        state_ = State::Ground;
        ++i;
        continue;
      }
      if (byte == kEsc) {
        ++i;
        continue;
      }
      // Any other byte ends the string and continues as an escape sequence.
      state_ = State::Escape;
    }
    if (byte == kCan || byte == kSub) {
      state_ = State::Ground;
      ++i;
      continue;
    }
    if (byte == kEsc) {
      state_ = State::Escape;
      ++i;
      continue;
    }
    if (byte < 0x20) {
      handler_.control(byte);  // executed in the middle of a sequence, as a terminal does
      ++i;
      continue;
    }
    if (byte == kDel) {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      // Not part of any sequence we know: give up on it and take the byte as text.
      state_ = State::Ground;
      continue;
    }
    switch (state_) {
      case State::Escape:
      case State::EscapeIntermediate:
        escapeByte(byte);
        break;
      case State::CsiParam:
        csiByte(byte);
        break;
      case State::CsiIgnore:
        if (IsFinal(byte)) state_ = State::Ground;
        break;
      default:
        break;
    }
    ++i;
  }
}

void VtParser::escapeByte(uint8_t byte) {
  if (state_ == State::Escape) {
    switch (byte) {
      case '[':  // CSI, control sequence introducer
        startCsi();
        return;
      case ']':  // OSC, operating system command
        state_ = State::String;
        stringEndsOnBel_ = true;
        return;
      case 'P':  // DCS, device control string
      case 'X':  // SOS, start of string
      case '^':  // PM, privacy message
      case '_':  // APC, application program command
        state_ = State::String;
        stringEndsOnBel_ = false;
        return;
      default:
        break;
    }
    if (IsIntermediate(byte)) {
      escIntermediate_ = static_cast<char>(byte);
      state_ = State::EscapeIntermediate;
      return;
    }
    handler_.escape(0, static_cast<char>(byte));
    state_ = State::Ground;
    return;
  }
  // After an intermediate: more intermediates (only the first is kept), then the final.
  if (IsIntermediate(byte)) return;
  handler_.escape(escIntermediate_, static_cast<char>(byte));
  state_ = State::Ground;
}

void VtParser::startCsi() {
  csi_ = CsiSequence{};
  paramStarted_ = false;
  intermediateCount_ = 0;
  state_ = State::CsiParam;
}

void VtParser::csiByte(uint8_t byte) {
  const bool paramByte = (byte >= '0' && byte <= '9') || byte == ';' || byte == ':';
  if (paramByte && intermediateCount_ > 0) {
    state_ = State::CsiIgnore;  // parameters after an intermediate: malformed
    return;
  }
  if (byte >= '0' && byte <= '9') {
    paramStarted_ = true;
    if (csi_.count == 0) csi_.count = 1;
    if (csi_.count <= CsiSequence::kMaxParams) {
      int& value = csi_.params[csi_.count - 1];
      value = value * 10 + (byte - '0');
      if (value > kMaxParamValue) value = kMaxParamValue;
    }
    return;
  }
  if (byte == ';' || byte == ':') {
    if (csi_.count == 0) csi_.count = 1;
    // Parameters beyond the last slot are counted but not kept.
    if (csi_.count <= CsiSequence::kMaxParams) ++csi_.count;
    paramStarted_ = true;
    return;
  }
  if (byte >= 0x3C && byte <= 0x3F) {
    if (paramStarted_ || csi_.marker != 0) {
      state_ = State::CsiIgnore;
    } else {
      csi_.marker = static_cast<char>(byte);
    }
    return;
  }
  if (IsIntermediate(byte)) {
    if (intermediateCount_ >= 2) {
      state_ = State::CsiIgnore;
      return;
    }
    csi_.intermediates[intermediateCount_++] = static_cast<char>(byte);
    return;
  }
  // A final byte (0x40-0x7E).
  if (csi_.count > CsiSequence::kMaxParams) csi_.count = CsiSequence::kMaxParams;
  csi_.final = static_cast<char>(byte);
  state_ = State::Ground;
  handler_.csi(csi_);
}

}  // namespace host
