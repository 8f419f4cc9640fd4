#pragma once
#include <optional>
#include <vector>

namespace term {

// The characters the Linux console's font can show, from its Unicode map; nullopt where `fd`
// is not a console or the map cannot be read.
std::optional<std::vector<char32_t>> ConsoleFontCharacters(int fd);

// Whether `characters` hold every half and quarter block the graphics modes are drawn with.
// The fonts of console-setup have the full block, the shades and box drawing but not these.
bool HasQuadrantBlocks(const std::vector<char32_t>& characters);

}  // namespace term
