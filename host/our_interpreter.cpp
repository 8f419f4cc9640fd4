/*
 * Rewrites COMSPEC in the process's own environment, which children inherit. A missing value leads
 * to a search around the executable, a relative one to PATH or the current directory. The call
 * must therefore come before anything that changes directory, such as EnterUserFolder.
 */
#include "host/our_interpreter.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "host/base/host_path.h"
#include "host/own_files.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The file a bare name runs, by PATH's directories in order; empty when none holds it.
fs::path FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  return base::FindExecutable(base::SearchDirectories(path), name);
}

void NameDircmd() {
  const fs::path bin = ExecutableDirectory();
  if (bin.empty()) return;
  std::error_code ec;
  // The first candidate that may be executed wins; when neither may, COMSPEC stays as it was.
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
  // For blanks alone the search gives npos, so erase empties the string and the next test catches
  // it.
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
  // With /home/u current, tools/sh skips PATH and becomes /home/u/tools/sh.
  if (resolved.empty()) resolved = value;
  std::error_code ec;
  const fs::path absolute = fs::absolute(resolved, ec);
  if (!ec) setenv("COMSPEC", absolute.lexically_normal().c_str(), 1);
}

}  // namespace host
