#include "host/our_interpreter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "host/own_files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

bool IsExecutableFile(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file a bare name runs, by PATH's directories in order (an empty entry is the current
// directory); empty when none holds it.
fs::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string_view rest(path);
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const fs::path candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

void NameDircmd() {
  const fs::path bin = ExecutableDirectory();
  if (bin.empty()) return;
  std::error_code ec;
  for (const fs::path& candidate : {bin / "dircmd", bin / ".." / "interpreter" / "dircmd"}) {
    if (access(candidate.c_str(), X_OK) == 0) {
      setenv("COMSPEC", fs::weakly_canonical(candidate, ec).c_str(), 1);
      return;
    }
  }
}

}  // namespace

void NameOurInterpreter(EmptyComspec empty) {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || (*comspec == '\0' && empty == EmptyComspec::NamesOurs)) {
    NameDircmd();
    return;
  }
  std::string value(comspec);
  value.erase(0, value.find_first_not_of(' '));
  if (value.empty()) {
    if (empty == EmptyComspec::NamesOurs) {
      NameDircmd();
    } else {
      unsetenv("COMSPEC");
    }
    return;
  }
  if (value.front() == '/') return;
  fs::path resolved;
  if (value.find('/') == std::string::npos) resolved = FindOnPath(value);
  if (resolved.empty()) resolved = value;
  std::error_code ec;
  const fs::path absolute = fs::absolute(resolved, ec);
  if (!ec) setenv("COMSPEC", absolute.lexically_normal().c_str(), 1);
}

}  // namespace host
