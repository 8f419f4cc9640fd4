#pragma once
#include <filesystem>
#include <string>

namespace host {

// Where the program's own files are. Everything is found from the running executable, so
// that an unpacked package or an install under any prefix uses its own files:
//   <prefix>/bin/dirmgr            the programs, dircmd among them
//   <prefix>/share/dirmgr/         the notice files ASPMSG.HLP, WTY.HLP and SWR.HLP
// The build tree keeps the same shape (build/<preset>/apps and build/<preset>/share).

// The directory of the running executable; empty when it cannot be told.
std::filesystem::path ExecutableDirectory();

// <prefix>/share/dirmgr for the running executable.
std::filesystem::path SharedFilesDirectory();

// The notice files the program shows on every pass, by the names it shows them.
inline constexpr const char* kNoticeFiles[] = {"ASPMSG.HLP", "WTY.HLP", "SWR.HLP"};

// The user's own folder for the program: $XDG_DATA_HOME/dirmgr, or ~/.local/share/dirmgr
// when XDG_DATA_HOME is unset, empty or not an absolute path. The home directory is $HOME,
// or the user's entry in the password database when HOME is unset or empty. Empty when
// neither gives one.
std::filesystem::path UserFolder();

// Makes `folder` the current directory, making it first (with its parents) when missing and
// copying in each notice file of `shared` that it does not hold. A notice the user has, or
// changed, is never overwritten, and a copy cut short leaves no part of itself behind.
// Returns an empty string, or what went wrong in words ("cannot create /x: Permission
// denied"). A notice that cannot be copied is no failure: the folder works without it.
std::string EnterUserFolder(const std::filesystem::path& folder,
                            const std::filesystem::path& shared);

}  // namespace host
