#pragma once
#include <string>
#include <string_view>

namespace dircmd {

// Masks on long names, without regard to ASCII case:
//   *      any run of characters, also none      ?   exactly one character
//   * and *.*   every name
//   NAME.*      also NAME without an extension ("README.*" finds README)
//   NAME.       only names without a dot ("*." finds the names with no extension)
bool HasWildcards(std::string_view text);
bool MatchMask(std::string_view mask, std::string_view name);

// A name that begins with a dot is a hidden file, as the host's own tools have it: a mask
// selects it only when the mask begins with a dot too (".*", ".bash*"); `*` and `*.*` leave
// it alone.
bool IsHiddenName(std::string_view name);
bool MaskSelects(std::string_view mask, std::string_view name);

// The target name of COPY or REN with a mask as target ("*.BAK"): the name and the
// extension (after the last dot) are built separately; `?` takes the source's character at
// that place, `*` the rest of the source's part, other characters stand as they are.
std::string ApplyMask(std::string_view mask, std::string_view name);

}  // namespace dircmd
