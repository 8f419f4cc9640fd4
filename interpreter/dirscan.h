#pragma once
#include <string>
#include <vector>

namespace dircmd {

struct DirEntry {
  std::string name;
  unsigned char type = 0;  // DT_* as the directory reports it; DT_UNKNOWN when it does not
};

// Reads a whole directory (without "." and "..") in large batches. Returns 0, or the errno
// of the failure. The descriptor stays open and is the caller's.
int ReadEntries(int dirFd, std::vector<DirEntry>& out);

// Whether the entry is a directory; follows symbolic links when `follow`. Asks the file
// system only when the directory did not tell the type.
bool IsDirectoryEntry(int dirFd, const DirEntry& entry, bool follow);

}  // namespace dircmd
