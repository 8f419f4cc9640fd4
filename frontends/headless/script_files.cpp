/*
 * Reads key scripts from files and writes screens out as text and PNG, turning each failure into a
 * message with the path and the reason. LoadKeyScript reads the whole file up to the size limit
 * before it parses. SnapshotFiles makes its directory once, then sends each frame through both
 * writers.
 */
#include "frontends/headless/script_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "frontends/headless/screen.h"

namespace host {

namespace {

enum class ReadResult { Ok, Failed, TooLong };

ReadResult ReadWhole(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::Failed;
  // Read through the stream so that a failing read (a directory opens but cannot be read)
  // marks it bad; copying its buffer would end quietly with an empty script.
  char chunk[4096];
  // The last, short chunk makes read() fail yet still has bytes, hence the gcount() test: a file
  // of 5000 bytes arrives as 4096 and 904.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    contents.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Checked after each chunk, so contents overshoots the limit by at most one chunk; a script of
    // exactly kMaxKeyScript bytes is accepted.
    if (contents.size() > kMaxKeyScript) return ReadResult::TooLong;
  }
  return in.bad() ? ReadResult::Failed : ReadResult::Ok;
}

}  // namespace

std::optional<std::vector<ScriptItem>> LoadKeyScript(const std::string& path, std::string& error) {
  std::string text;
  switch (ReadWhole(path, text)) {
    case ReadResult::TooLong:
      error = path + ": a key script is at most " + std::to_string(kMaxKeyScript) + " bytes";
      return std::nullopt;
    case ReadResult::Failed: {
      // Taken before the message is built, since allocating strings may change errno.
      const std::string why = std::strerror(errno);
      error = "cannot read " + path + ": " + why;
      return std::nullopt;
    }
    case ReadResult::Ok:
      break;
  }
  std::string parseError;
  std::optional<std::vector<ScriptItem>> script = ParseKeyScript(text, &parseError);
  if (!script) error = path + ": " + parseError;
  return script;
}

bool WriteScreenText(const Frame& frame, const std::string& path, std::string& error) {
  if (path == "-" || path == "/dev/stdout") {
    std::cout << ScreenText(frame) << std::flush;
    return static_cast<bool>(std::cout);  // the reader has gone: nobody to tell
  }
  // Cleared so that an older error is not reported; if the stream fails without setting errno, EIO
  // is named instead.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ScreenText(frame);
  out.close();  // a failing close (a full disk, a network file) is a failed write too
  // The stream keeps its failed state, so this one test covers open, write and close.
  if (out) return true;
  error = "cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
  return false;
}

bool WriteScreenPicture(const Frame& frame, const std::string& path, std::string& error) {
  std::string why;
  if (WritePng(frame, path, &why)) return true;
  error = "cannot write " + path + ": " + why;
  return false;
}

bool SnapshotFiles::write(const Frame& frame, const std::string& name,
                          std::vector<std::string>& errors) {
  if (!made_) {
    // made_ is empty until the first snapshot, then keeps the result, so mkdir is tried once.
    // EEXIST counts as made, which lets a second run reuse the directory.
    made_ = mkdir(dir_.c_str(), 0777) == 0 || errno == EEXIST;
    if (!*made_) {
      const std::string why = std::strerror(errno);
      errors.push_back("cannot create " + dir_.string() + ": " + why);
    }
  }
  if (!*made_) return false;
  std::string error;
  bool written = true;
  if (!WriteScreenText(frame, (dir_ / (name + ".txt")).string(), error)) {
    errors.push_back(error);
    written = false;
  }
  // Tried even when the text failed, so one call can add two messages.
  if (!WriteScreenPicture(frame, (dir_ / (name + ".png")).string(), error)) {
    errors.push_back(error);
    written = false;
  }
  return written;
}

}  // namespace host
