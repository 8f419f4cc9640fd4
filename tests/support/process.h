#pragma once
// Programs run as real processes, and this process's own setting for a program run inside it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// What a program run as a process left: its exit status (-1 when it did not exit normally)
// and its standard output and error.
struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `args` (the program's path first) in `workDir` with `env` and standard input from
// /dev/null, and waits for it; its output goes through files named after `tag` in `outDir`.
// With `hangGuardSeconds`, SIGALRM ends a run that takes longer.
ProcessRun RunProcess(std::vector<std::string> args, const std::filesystem::path& workDir,
                      std::vector<std::string> env, const std::filesystem::path& outDir,
                      const std::string& tag, unsigned hangGuardSeconds = 0);

// This process's environment without the variable `name`.
std::vector<std::string> EnvironmentWithout(const std::string& name);

// The current directory and COMSPEC (unset when nullopt) for one run of the program in this
// process, both put back afterwards.
class ProcessSetting {
 public:
  ProcessSetting(const std::filesystem::path& dir, const std::optional<std::string>& comspec);
  ~ProcessSetting();
  ProcessSetting(const ProcessSetting&) = delete;
  ProcessSetting& operator=(const ProcessSetting&) = delete;

 private:
  std::filesystem::path dir_;
  std::optional<std::string> oldComspec_;
};

}  // namespace testsupport
