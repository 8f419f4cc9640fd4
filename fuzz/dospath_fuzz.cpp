// DOS paths on a small tree in a temporary directory. Whatever is typed, a resolved path
// names no byte the host cannot hold; a name found without regard to case is found the same
// way by the one-directory lookup and by the cached one; and inside the tree, a path that
// exists exists in any case, and its DOS form leads back to it.
#include <limits.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/fixture.h"
#include "host/dospath.h"

using fuzz::Check;

namespace {

std::string Cased(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::string> RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

// A path that cannot leave the tree: relative, without "..".
bool StaysInTree(std::string_view path) {
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) return false;
  return rest.find("..") == std::string_view::npos;
}

void CheckLookups(std::string_view name) {
  for (const char* dir : {".", "plain", "clash", "Mixed.Dir", "link", "nowhere"}) {
    const std::string found = host::FindName(dir, name);
    host::NameFinder finder(dir);
    Check(finder.find(name) == found, "the cached lookup finds what the single one finds");
    Check(finder.find(name) == found, "the cached lookup answers the same twice");
    if (!found.empty()) Check(host::EqualsNoCase(found, name), "a found name equals the typed one");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool made = (fuzz::MakeFixtureTree(), true);
  (void)made;
  const std::string_view typed(reinterpret_cast<const char*>(data), size);

  const host::DosPath path = host::Resolve(typed);
  if (path.error != host::DosPathError::None) {
    Check(path.hostPath.empty(), "a failed path names nothing");
    if (StaysInTree(typed)) {
      Check(host::Resolve(Cased(typed, true)).error == path.error,
            "in the tree, a failure does not depend on case");
    }
    return 0;
  }
  Check(!path.hostPath.empty(), "a resolved path names something");
  Check(path.hostPath.find('\0') == std::string::npos, "a resolved path holds no NUL byte");
  Check(path.drive == 'C', "only drive C resolves");

  const std::size_t cut = typed.find_last_of("\\/");
  CheckLookups(cut == std::string_view::npos ? typed : typed.substr(cut + 1));

  if (!path.exists) return 0;
  const std::optional<std::string> real = RealPath(path.hostPath);
  if (!real || !fuzz::InScratch(*real)) return 0;
  for (bool upper : {true, false}) {
    if (!StaysInTree(typed)) break;
    const host::DosPath other = host::Resolve(Cased(typed, upper));
    Check(other.error == host::DosPathError::None && other.exists,
          "a path in the tree exists whatever its case");
  }
  const host::DosPath back = host::Resolve(host::ToDosPath(*real));
  Check(back.error == host::DosPathError::None && back.exists && RealPath(back.hostPath) == real,
        "the DOS form of a path leads back to it");
  return 0;
}
