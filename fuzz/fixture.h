#pragma once
// A small tree in the scratch directory for the targets that read directories: names in
// several cases (some equal but for case), a blank at the end of a name, UTF-8, a
// subdirectory, a link to a directory and a dangling link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"

namespace fuzz {

inline void MakeFixtureTree() {
  ScratchDir();
  for (const char* dir : {"plain", "plain/sub", "plain/sub/deep", "clash", "Mixed.Dir"}) {
    mkdir(dir, 0755);
  }
  for (const char* file :
       {"plain/Alpha.txt", "plain/beta", "plain/with blank ", "plain/\xc3\xbcn\xc3\xaf.dat",
        "plain/sub/deep/file.c", "plain/.hidden", "clash/Foo", "clash/foo", "clash/FOO",
        "clash/fOo.TXT", "README", "Mixed.Dir/a.b.c", "Mixed.Dir/NOEXT"}) {
    const int fd = open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  symlink("plain", "link");
  symlink("nowhere", "dangling");
}

// The tree as MakeFixtureTree makes it, with nothing that earlier commands made or removed,
// entered as the current directory (a CD moves the process).
inline void FreshFixtureTree() {
  std::error_code ignored;
  std::filesystem::create_directories(ScratchDir(), ignored);
  if (chdir(ScratchDir().c_str()) != 0) return;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(ScratchDir(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  MakeFixtureTree();
}

}  // namespace fuzz
