/*
 * Matches names against DOS masks and builds new names from them. MaskSelects applies the
 * hidden-name rule and leaves the rest to MatchMask, which tries Glob on the mask as typed and
 * then on shortened forms; ApplyMask rewrites a name through ApplyPart. Wildcards step over whole
 * UTF-8 characters, and malformed bytes count one by one.
 */
#include "interpreter/wildcard.h"

#include "host/base/ascii.h"
#include "host/base/utf8_bytes.h"

namespace dircmd {
namespace {

// Length of the character at s[i]: a whole UTF-8 sequence, or one byte when it is not one.
size_t CharLength(std::string_view s, size_t i) {
  const size_t want = base::utf8::SequenceLength(static_cast<unsigned char>(s[i]));
  if (want == 1 || i + want > s.size()) return 1;
  for (size_t k = 1; k < want; ++k) {
    if (!base::utf8::IsContinuation(static_cast<unsigned char>(s[i + k]))) return 1;
  }
  return want;
}

// On a mismatch only the latest star is retried, taking one more character. With "*.c" and "a.b.c"
// the first dot matches, "c" fails against "b", and the star grows to "a.b".
bool Glob(std::string_view mask, std::string_view name) {
  size_t m = 0, n = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      ++m;
      n += CharLength(name, n);
    } else if (m < mask.size() && base::AsciiUpper(mask[m]) == base::AsciiUpper(name[n])) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      starName += CharLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// A literal uses up one source character, so "a?c" on "xyz" gives "ayc"; once the source runs out,
// wildcards add nothing.
std::string ApplyPart(std::string_view mask, std::string_view source) {
  std::string out;
  size_t s = 0;
  for (char c : mask) {
    if (c == '*') {
      if (s < source.size()) out.append(source.substr(s));
      s = source.size();
    } else if (c == '?') {
      if (s < source.size()) {
        size_t len = CharLength(source, s);
        out.append(source.substr(s, len));
        s += len;
      }
    } else {
      out += c;
      if (s < source.size()) s += CharLength(source, s);
    }
  }
  return out;
}

}  // namespace

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool MatchMask(std::string_view mask, std::string_view name) {
  if (mask == "*" || mask == "*.*") return true;
  if (Glob(mask, name)) return true;
  // The extension may be missing: "foo.*" also matches "foo".
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
    return Glob(mask.substr(0, mask.size() - 2), name);
  }
  if (!mask.empty() && mask.back() == '.') {
    // A closing dot asks for no extension: "*." matches "README" but not "a.txt".
    return name.find('.') == std::string_view::npos && Glob(mask.substr(0, mask.size() - 1), name);
  }
  return false;
}

bool IsHiddenName(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

bool MaskSelects(std::string_view mask, std::string_view name) {
  return (!IsHiddenName(name) || IsHiddenName(mask)) && MatchMask(mask, name);
}

// Both sides split at their last dot: "*.bak" on "a.tar.gz" gives "a.tar.bak". A mask without a
// dot works on the whole name.
std::string ApplyMask(std::string_view mask, std::string_view name) {
  size_t maskDot = mask.rfind('.');
  if (maskDot == std::string_view::npos) return ApplyPart(mask, name);
  size_t nameDot = name.rfind('.');
  std::string_view base = nameDot == std::string_view::npos ? name : name.substr(0, nameDot);
  std::string_view ext = nameDot == std::string_view::npos ? "" : name.substr(nameDot + 1);
  std::string out = ApplyPart(mask.substr(0, maskDot), base);
  std::string outExt = ApplyPart(mask.substr(maskDot + 1), ext);
  // An empty extension drops the dot, so "*.*" leaves "README" unchanged.
  if (!outExt.empty()) out += "." + outExt;
  return out;
}

}  // namespace dircmd
