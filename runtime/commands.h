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

  // The exit status of the interpreter the last RunCommand ran (0 when it did what it said).
  std::optional<int> LastExitStatus() const { return lastExitStatus_; }

 private:
  Runtime& rt_;
  std::optional<int> lastExitStatus_;
};

}  // namespace rt
