#pragma once

#include <string>
#include <string_view>
#include <vector>

// Paths of the host's files, '/' separated (DOS paths, with either separator and a drive,
// are host/dospath.h's). Symbolic links are followed as the system follows them.
namespace base {

// False with errno set when `path` is no directory: ENOTDIR for anything else that exists.
bool IsDirectory(const std::string& path);

// The directory part of a path: "." when it has none, "/" for a name at the root.
std::string DirectoryOf(std::string_view path);

// What follows the last '/'; all of the path when it has none.
std::string_view LastComponent(std::string_view path);

// Renames `from` to `to` unless `to` exists (then EEXIST); 0 or the errno. Where the file
// system takes no flag for that (NFS, FUSE without rename2), a link stands in for it, and
// where it has no links either (a directory there, a FAT disk), a look before the rename: only
// then can a name another program makes at that moment be replaced.
int RenameWithoutReplacing(int fromDir, const char* from, int toDir, const char* to);

// A regular file this process may run.
bool IsExecutableFile(const std::string& path);

// The directories of a list such as PATH, in order; an empty entry is the current directory
// (".").
std::vector<std::string> SearchDirectories(std::string_view list);

// "dir/name" of the first of `dirs` that holds `name` as an executable file; empty when
// none does.
std::string FindExecutable(const std::vector<std::string>& dirs, std::string_view name);

}  // namespace base
