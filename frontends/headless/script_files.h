#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontends/headless/script.h"
#include "host/video.h"

namespace host {

// The files of a scripted run: the key script read in, the screens written out. Each call
// that fails gives a message for the user ("cannot write out.png: No space left on device"),
// to which the caller adds its own name.

// Far more than any script types, and little enough to hold: a script read from an endless
// source (a device, a FIFO that is never closed) stops here instead of taking all the memory.
constexpr std::size_t kMaxKeyScript = 1 << 20;

// The parsed key script of the file at `path`, or nullopt and the reason: it cannot be read,
// it is longer than kMaxKeyScript, or it does not parse.
std::optional<std::vector<ScriptItem>> LoadKeyScript(const std::string& path, std::string& error);

// The screen as text (UTF-8) at `path`; "-" and "/dev/stdout" are standard output, written
// as a stream so that what came before stays (a failed write there leaves `error` empty).
bool WriteScreenText(const Frame& frame, const std::string& path, std::string& error);
bool WriteScreenPicture(const Frame& frame, const std::string& path, std::string& error);

// Writes each snapshot as name.txt and name.png in one directory, made at the first snapshot
// when missing, but not its parents: a mistyped path must not grow a tree of directories.
// A directory that cannot be made is said once; every later snapshot fails quietly.
class SnapshotFiles {
 public:
  explicit SnapshotFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}
  // False with the messages (one line each) when anything was not written.
  bool write(const Frame& frame, const std::string& name, std::vector<std::string>& errors);

 private:
  std::filesystem::path dir_;
  std::optional<bool> made_;
};

}  // namespace host
