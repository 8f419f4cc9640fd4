/*
 * Compares files by identity, the path overload reducing both names to stat results for the other
 * one.
 */
#include "host/base/same_file.h"

namespace base {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && SameFile(sa, sb);
}

}  // namespace base
