#pragma once
// A temporary directory that a fuzz target works in: made at the first call, entered as the
// current directory (relative DOS paths start there) and removed when the process ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dirmgr-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
      std::perror("dirmgr-fuzz: scratch directory");
      std::abort();
    }
    return pattern;
  }();
  static const bool removed = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return true;
  }();
  (void)removed;
  return dir;
}

// Whether `path` (after links) is the scratch directory or inside it.
inline bool InScratch(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string resolved(real);
  std::free(real);
  const std::string& root = ScratchDir();
  return resolved == root || resolved.starts_with(root + "/");
}

}  // namespace fuzz
