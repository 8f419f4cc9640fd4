#include "frontends/terminal/console_font.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

namespace term {

std::optional<std::vector<char32_t>> ConsoleFontCharacters(int fd) {
  // Asked with no room first, the console says how many entries its map has.
  unimapdesc desc{};
  desc.entry_ct = 0;
  desc.entries = nullptr;
  if (ioctl(fd, GIO_UNIMAP, &desc) != 0 && errno != ENOMEM) return std::nullopt;
  std::vector<unipair> pairs(desc.entry_ct);
  desc.entries = pairs.data();
  if (pairs.empty() || ioctl(fd, GIO_UNIMAP, &desc) != 0) return std::nullopt;
  std::vector<char32_t> characters;
  characters.reserve(desc.entry_ct);
  for (std::size_t i = 0; i < desc.entry_ct && i < pairs.size(); ++i) {
    characters.push_back(pairs[i].unicode);
  }
  return characters;
}

bool HasQuadrantBlocks(const std::vector<char32_t>& characters) {
  // The upper, lower, left and right halves and the ten quarter patterns.
  static constexpr char32_t kNeeded[] = {0x2580, 0x2584, 0x258C, 0x2590, 0x2596, 0x2597, 0x2598,
                                         0x2599, 0x259A, 0x259B, 0x259C, 0x259D, 0x259E, 0x259F};
  return std::all_of(std::begin(kNeeded), std::end(kNeeded), [&](char32_t c) {
    return std::find(characters.begin(), characters.end(), c) != characters.end();
  });
}

}  // namespace term
