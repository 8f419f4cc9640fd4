/*
 * Starts, feeds, waits for and stops child processes, and edits the environment they or this
 * process see. Spawn resolves the program and builds all strings and pointer arrays, then forks;
 * the child follows the finished plan in RunChild and never returns from it. The parent gets a
 * pid, which must be reaped once, by WaitStatus, ChildEnded or StopChild. RunProcess wraps the
 * whole path, sending output to files and reading them back after the child has ended.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "tests/support/eventually.h"
#include "tests/support/files.h"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// `name` as exec finds it: as given when it holds a slash, else the first executable of that
// name in PATH. Looked up before the fork, since execvp may allocate.
std::string ProgramPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The `<=` lets a trailing empty entry count. With "/bin:" the second pass starts at 5, the
  // string's length, and tries the current directory as "./name".
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate =
        (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // OnPath relies on getting the name back unchanged when nothing was found.
  return name;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  return env;
}

// The pointers lead into `strings`, which must outlive them and stay unmodified. The closing null
// ends the array for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the child needs, made before the fork.
struct ChildPlan {
  const SpawnOptions* options;
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* dir;                       // nullptr: stay
  std::vector<std::pair<int, int>> fds;  // {number in the child, descriptor here}
  std::vector<int> keep;                 // the child's numbers, ascending
  int spare;                             // above every number the child keeps
};

// Only async-signal-safe calls from here to exec.
[[noreturn]] void RunChild(ChildPlan& plan) {
  const SpawnOptions& o = *plan.options;
  // Only a session leader can take a controlling terminal, so setsid must come before the ioctl.
  if (o.terminal >= 0 || o.newSession) setsid();
  if (o.terminal >= 0) ioctl(o.terminal, TIOCSCTTY, 0);
  // Done before the descriptors move, since `workDirFd` may be overwritten or closed below.
  if (o.workDirFd >= 0 && fchdir(o.workDirFd) != 0) _exit(kSpawnNoDirectory);
  // Copied out of the way first, so that no move overwrites a descriptor still to be moved.
  for (auto& [child, here] : plan.fds) here = fcntl(here, F_DUPFD_CLOEXEC, plan.spare);
  // Moves may cross: with {3, 4} and {4, 3} the spare number is 5, so both sources are already
  // copied to 5 or above before 3 and 4 are replaced.
  for (const auto& [child, here] : plan.fds) dup2(here, child);  // clears close-on-exec
  // Closes the gaps between kept numbers. Keeping 0, 1, 2 and 5 closes 3 to 4, then everything
  // from 6 up, including the temporary copies.
  unsigned from = 3;
  for (int fd : plan.keep) {
    if (fd < 3) continue;
    if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, ~0U, 0);
  // Groups go first: after setuid the process no longer has the right to change them.
  if (o.user &&
      (setgroups(0, nullptr) != 0 || setgid(o.user->second) != 0 || setuid(o.user->first) != 0)) {
    _exit(kSpawnNoUser);
  }
  // Comes after the user change, so access to the directory is checked as the new user.
  if (plan.dir != nullptr && chdir(plan.dir) != 0) _exit(kSpawnNoDirectory);
  if (o.alarmSeconds > 0) alarm(o.alarmSeconds);
  if (o.inChild) {
    if (const int status = o.inChild(); status != 0) _exit(status);
  }
  execve(plan.program, plan.argv, plan.envp);
  // Reached only when execve fails, as a successful one does not return.
  _exit(kSpawnNoExec);
}

}  // namespace

pid_t Spawn(const SpawnOptions& options) {
  // An empty command gives -1 without a fork; the wait and stop helpers accept such a pid and do
  // nothing with it.
  if (options.argv.empty()) return -1;
  const std::string program = ProgramPath(options.argv[0]);
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = options.env ? *options.env : CurrentEnvironment();
  const std::vector<char*> argv = Pointers(args);
  const std::vector<char*> envp = Pointers(env);
  const std::string dir = options.workDir.string();
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  // The order of choice is the given descriptor, then the terminal, then /dev/null.
  auto standard = [&](int given) {
    return given >= 0 ? given : options.terminal >= 0 ? options.terminal : null;
  };
  ChildPlan plan{&options,
                 program.c_str(),
                 argv.data(),
                 envp.data(),
                 dir.empty() ? nullptr : dir.c_str(),
                 {},
                 {},
                 3};
  plan.fds = {{0, standard(options.in)}, {1, standard(options.out)}, {2, standard(options.err)}};
  plan.fds.insert(plan.fds.end(), options.moreFds.begin(), options.moreFds.end());
  for (const auto& [child, here] : plan.fds) {
    plan.keep.push_back(child);
    plan.spare = std::max(plan.spare, child + 1);
  }
  std::sort(plan.keep.begin(), plan.keep.end());
  const pid_t pid = fork();
  if (pid == 0) RunChild(plan);
  // Saved at once because close may overwrite errno.
  const int forkError = errno;
  if (null >= 0) close(null);
  if (pid < 0) throw std::system_error(forkError, std::generic_category(), "fork");
  return pid;
}

int StatusOf(int wstatus) {
  // A child killed by SIGKILL, signal 9, gives 137. The status must come from a child that has
  // ended.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int WaitStatus(pid_t pid) {
  int wstatus = 0;
  // The guard matters because waitpid takes 0 and -1 to mean a whole set of children.
  if (pid <= 0 || waitpid(pid, &wstatus, 0) != pid) return -1;
  return StatusOf(wstatus);
}

void Drain(std::vector<std::pair<int, std::string*>> fds) {
  while (!fds.empty()) {
    std::vector<pollfd> p;
    for (auto& f : fds) p.push_back({f.first, POLLIN, 0});
    // Waiting on all descriptors together keeps a child from blocking on one full pipe while
    // another is read. The 20 seconds start again with each poll.
    if (poll(p.data(), p.size(), 20000) <= 0) break;
    // Goes backwards so that erasing an entry leaves the indexes still to visit matched between
    // `p` and `fds`.
    for (size_t i = p.size(); i-- > 0;) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].first, buf, sizeof buf);
      if (n > 0) {
        fds[i].second->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].first);
        fds.erase(fds.begin() + static_cast<long>(i));
      }
    }
  }
  for (auto& f : fds) close(f.first);
}

bool ChildEnded(pid_t pid) {
  // Must not be asked again after it has reaped the child: waitpid then returns -1, which reads as
  // still running.
  return pid <= 0 || waitpid(pid, nullptr, WNOHANG) == pid;
}

void StopChild(pid_t pid) {
  // kill with 0 or -1 would signal many processes, this one's own group among them.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (Eventually([&] { return ChildEnded(pid); }, std::chrono::seconds(2))) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool OnPath(const std::string& name) {
  // A name with a slash is returned as given, so it counts as not on PATH.
  return ProgramPath(name) != name;
}

ProcessRun RunProcess(std::vector<std::string> args, const fs::path& workDir,
                      std::vector<std::string> env, const fs::path& outDir, const std::string& tag,
                      unsigned hangGuardSeconds) {
  const fs::path outPath = outDir / (tag + ".stdout");
  const fs::path errPath = outDir / (tag + ".stderr");
  SpawnOptions options;
  options.argv = std::move(args);
  options.env = std::move(env);
  options.workDir = workDir;
  // Files, unlike pipes, cannot fill up and block the child while this process only waits.
  options.out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  options.err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  options.alarmSeconds = hangGuardSeconds;
  const pid_t pid = Spawn(options);
  close(options.out);
  close(options.err);
  ProcessRun run;
  int status = 0;
  // Death by a signal leaves the status at -1, unlike StatusOf, which gives 128 plus the signal.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

std::vector<std::string> EnvironmentWithout(const std::string& name) {
  return EnvironmentWith({}, {name});
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset) {
  // Without '=' find gives npos and the whole entry is the name, so "COMSPEC" and "COMSPEC=x"
  // compare equal.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string name = nameOf(*entry);
    auto named = [&](const std::string& s) { return nameOf(s) == name; };
    if (std::none_of(unset.begin(), unset.end(), named) &&
        std::none_of(set.begin(), set.end(), named)) {
      env.emplace_back(*entry);
    }
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

ProcessSetting::ProcessSetting(const fs::path& dir, const std::optional<std::string>& comspec)
    : dir_(fs::current_path()) {
  // Copied into a string because the setenv below may invalidate getenv's pointer.
  if (const char* old = std::getenv("COMSPEC")) oldComspec_ = old;
  if (comspec) {
    setenv("COMSPEC", comspec->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
  fs::current_path(dir);
}

ProcessSetting::~ProcessSetting() {
  std::error_code ec;
  // The error_code form does not throw on a failed change, which would end the process from a
  // destructor.
  fs::current_path(dir_, ec);
  if (oldComspec_) {
    setenv("COMSPEC", oldComspec_->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

}  // namespace testsupport
