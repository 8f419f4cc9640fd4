#pragma once
// Programs run as real processes, and this process's own setting for a program run inside it.
//
// Spawn is the one way a test starts a child. Tests run threads (gtest's, a helper's, the
// sanitizers'), and after fork() in a threaded process only async-signal-safe calls are
// allowed: so argv, envp and the descriptor plan are made before the fork, and the child only
// moves descriptors, changes session and directory and calls execve.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What the child is given. Descriptors not named here are closed in it.
struct SpawnOptions {
  std::vector<std::string> argv;  // the program first: a path, or a name looked up in PATH
  // Its whole environment; nullopt: this process's as it is at the call.
  std::optional<std::vector<std::string>> env;
  std::filesystem::path workDir;  // empty: this process's current directory
  int workDirFd = -1;             // in place of workDir: the directory open as this descriptor
  // Standard input, output and error: descriptors of this process (-1: /dev/null).
  int in = -1, out = -1, err = -1;
  // A terminal (its slave side): the child's controlling terminal, in a session of its own,
  // and its standard descriptors where `in`, `out` or `err` do not name another.
  int terminal = -1;
  bool newSession = false;  // a session (and process group) of its own, without a terminal
  // More descriptors: {number in the child, descriptor of this process}.
  std::vector<std::pair<int, int>> moreFds;
  // Run as this user and group (and in no other group); only root may.
  std::optional<std::pair<uid_t, gid_t>> user;
  // Run in the child just before exec, descriptors and directory in place: only
  // async-signal-safe calls (unshare, mount, signal, raise ...). Non-zero ends the child with
  // that status.
  std::function<int()> inChild;
  unsigned alarmSeconds = 0;  // SIGALRM after this long (kept across exec): a hang guard
};

// What the child exits with when the setup before exec failed.
inline constexpr int kSpawnNoDirectory = 120;
inline constexpr int kSpawnNoUser = 121;
inline constexpr int kSpawnNoExec = 127;

// Starts the child and returns its pid; throws std::system_error when no process could be
// made, so that no caller takes -1 for a pid (kill(-1) signals every process).
pid_t Spawn(const SpawnOptions& options);

// The exit status of an ended child, or 128 + the signal that ended it.
int StatusOf(int wstatus);

// Waits for `pid` and returns StatusOf it (-1 when it cannot be waited for).
int WaitStatus(pid_t pid);

// Collects everything from the descriptors until they close (or nothing comes for 20
// seconds), and closes them.
void Drain(std::vector<std::pair<int, std::string*>> fds);

// True once `pid` (a child of ours) has ended; it is reaped then.
bool ChildEnded(pid_t pid);

// Ends `pid` (a child of ours): SIGTERM, and SIGKILL when it is still there two seconds later.
void StopChild(pid_t pid);

// Whether PATH holds an executable `name`.
bool OnPath(const std::string& name);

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

// This process's environment with each NAME=value of `set` in place of NAME's value, and
// without the variables named in `unset`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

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
