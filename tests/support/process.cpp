#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/files.h"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

ProcessRun RunProcess(std::vector<std::string> args, const fs::path& workDir,
                      std::vector<std::string> env, const fs::path& outDir, const std::string& tag,
                      unsigned hangGuardSeconds) {
  const fs::path outPath = outDir / (tag + ".stdout");
  const fs::path errPath = outDir / (tag + ".stderr");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const std::string dir = workDir.string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (hangGuardSeconds > 0) alarm(hangGuardSeconds);  // kept across exec
    dup2(nullFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(outFd);
  close(errFd);
  close(nullFd);
  ProcessRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

std::vector<std::string> EnvironmentWithout(const std::string& name) {
  const std::string prefix = name + "=";
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    if (std::string(*entry).rfind(prefix, 0) != 0) env.emplace_back(*entry);
  }
  return env;
}

ProcessSetting::ProcessSetting(const fs::path& dir, const std::optional<std::string>& comspec)
    : dir_(fs::current_path()) {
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
  fs::current_path(dir_, ec);
  if (oldComspec_) {
    setenv("COMSPEC", oldComspec_->c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

}  // namespace testsupport
