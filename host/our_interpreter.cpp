#include "host/our_interpreter.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace host {

void NameOurInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') return;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  for (const std::filesystem::path& candidate :
       {self.parent_path() / "dircmd", self.parent_path() / ".." / "interpreter" / "dircmd"}) {
    if (access(candidate.c_str(), X_OK) == 0) {
      setenv("COMSPEC", std::filesystem::weakly_canonical(candidate, ec).c_str(), 1);
      return;
    }
  }
}

}  // namespace host
