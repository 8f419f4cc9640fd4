#pragma once
// What the programs share of their command lines: GNU's way of refusing one, the answer to
// --help and --version, and the words after an error report.
#include <cstdio>
#include <string>

#include "host/own_files.h"

namespace apps {

// After getopt_long's own line on a wrong option, or ours on an argument: where to look.
inline int Refused(const char* program) {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
  return 2;
}

inline int RefuseArgument(const char* program, const char* argument) {
  std::fprintf(stderr, "%s: unexpected argument '%s'\n", program, argument);
  return Refused(program);
}

// The answer to --help or --version: 0, or 1 when it could not all be written (a full disk
// is not a success).
inline int Answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// --home: the user's own folder for the program becomes the current directory. False after
// saying why it could not.
inline bool EnterHome(const char* program) {
  const std::filesystem::path folder = host::UserFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "%s: --home: no home directory (HOME is not set)\n", program);
    return false;
  }
  const std::string failure = host::EnterUserFolder(folder, host::SharedFilesDirectory());
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: --home: %s\n", program, failure.c_str());
    return false;
  }
  return true;
}

// Below the error report, for a user who did not see the program's screen or cannot read
// the number: what happened, in words.
inline void SayWhatTheReportMeans(const char* program, const std::string& words) {
  if (!words.empty()) std::fprintf(stderr, "%s: %s\n", program, words.c_str());
}

}  // namespace apps
