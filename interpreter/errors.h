#pragma once
#include <string>
#include <string_view>

namespace dircmd {

// What the system reported, in the interpreter's words: one message for each cause, the same
// in every command. Only absence is said in a command's own words (`absent`: "File not found",
// "Path not found", "Invalid directory"); a file or directory the user may not read or write
// is "Access denied", never absent.
//   EACCES, EPERM, EISDIR, ENXIO            "Access denied"
//   ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG    `absent` (so is 0: no cause told)
//   ENOSPC, EDQUOT                          "Insufficient disk space"
//   EMFILE, ENFILE                          "Too many open files"
//   ENOMEM                                  "Insufficient memory"
//   anything else                           the system's own text
std::string ErrorText(int err, std::string_view absent);

// EACCES or EPERM: the system refused, the thing is there.
bool IsDenied(int err);

// For a message of a command's own that stands for every other cause ("Invalid directory",
// "Duplicate file name or file not found"): "Access denied" when IsDenied(err), else it.
std::string DeniedOr(int err, std::string_view otherwise);

// The message for `err`, followed by " - " and `name` when one is given (a name as typed, an
// entry's name, or a path in DOS form).
void ReportError(int err, std::string_view absent, std::string_view name = {});

}  // namespace dircmd
