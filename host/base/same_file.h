#pragma once

#include <sys/stat.h>

// One file is one device and inode, whatever names, links or descriptors reach it.
namespace base {

bool SameFile(const struct stat& a, const struct stat& b);

// False when either path cannot be looked at (links are followed).
bool SameFile(const char* a, const char* b);

}  // namespace base
