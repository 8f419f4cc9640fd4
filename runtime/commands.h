#pragma once
#include <optional>

#include "runtime/text.h"

namespace rt {

class Runtime;

// Command execution through the interpreter COMSPEC names, and the directory services.
class Commands {
 public:
  explicit Commands(Runtime& rt) : rt_(rt) {}

  void RunCommand(const Text& command);
  void ChangeDirectory(const Text& path);
  void MakeDirectory(const Text& path);
  void RemoveDirectory(const Text& path);

  // Whether what was written to the file system that holds `path` is on the disk now. Its
  // failure is an answer, not an error: the caller decides what unsafe copies mean.
  bool FlushToDisk(const Text& path);
  // Whether a command's target `path` is a device (NUL, CON, a device file, a FIFO): what is
  // written there is on no disk.
  bool NamesDevice(const Text& path);

  // The exit status of the interpreter the last RunCommand ran (0 when it did what it said).
  std::optional<int> LastExitStatus() const { return lastExitStatus_; }
  // Whether the last RunCommand was cut short because the keyboard closed under it.
  bool Interrupted() const { return interrupted_; }

 private:
  Runtime& rt_;
  std::optional<int> lastExitStatus_;
  bool interrupted_ = false;
};

}  // namespace rt
