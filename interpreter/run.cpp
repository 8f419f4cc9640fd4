#include "interpreter/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/base/ascii.h"
#include "host/base/host_path.h"
#include "host/base/unique_fd.h"
#include "host/dospath.h"
#include "interpreter/commands.h"
#include "interpreter/critical.h"
#include "interpreter/errors.h"
#include "interpreter/line.h"
#include "interpreter/output.h"
#include "interpreter/select.h"
#include "interpreter/signals.h"
#include "interpreter/target.h"

namespace dircmd {
namespace {

// A word's switches: "/X" where X is one character followed by the end of the word or
// another "/". At the start of a word every such X is a switch (an unknown one is an error);
// inside a word only the command's own letters are, so "C:/usr/lib" stays a path while
// "DIR D/W" is the directory D listed wide. Nothing inside quotes is a switch, but what
// follows them may be: "DIR "My Files"/W".
bool SplitSwitches(const Command& command, std::string_view text, const std::vector<Word>& words,
                   Invocation& inv, bool& help) {
  bool joinable = true;
  size_t lastWord = 0;
  for (size_t n = 0; n < words.size(); ++n) {
    const Word& w = words[n];
    const std::string& t = w.text;
    std::string path = t.substr(0, w.quotedEnd);
    size_t i = w.quotedEnd;
    while (i < t.size()) {
      if (t[i] == '/' && i + 1 < t.size() && (i + 2 == t.size() || t[i + 2] == '/')) {
        char letter = base::AsciiUpper(t[i + 1]);
        bool known = letter != '\0' && std::strchr(command.switches, letter) != nullptr;
        if (letter == '?' || known || path.empty()) {
          if (letter == '?') {
            help = true;
          } else if (!known) {
            Message(std::string("Invalid switch - /") + t[i + 1]);
            return false;
          } else {
            inv.switches += letter;
          }
          i += 2;
          continue;
        }
      }
      path += t[i++];
    }
    if (path.empty() && !w.quoted) continue;
    if (inv.args.empty()) {
      inv.joined = path;
    } else {
      joinable = joinable && !w.quoted && lastWord + 1 == n;
      inv.joined += std::string(text.substr(words[lastWord].end, w.begin - words[lastWord].end));
      inv.joined += path;
    }
    if (w.quoted) joinable = false;
    lastWord = n;
    inv.args.push_back(std::move(path));
  }
  if (!joinable) inv.joined.clear();
  return true;
}

// A built-in's status when its standard output could not be written: what it wrote to a
// redirection is not put in place.
constexpr int kOutputFailed = 3;

// Abort at a device failure ends the command with status 2.
int RunBuiltinCommand(const Command& command, const std::string& rest) {
  Invocation inv;
  inv.rawArgs = rest;
  bool help = false;
  if (!SplitSwitches(command, rest, SplitWords(rest), inv, help)) return 1;
  if (help) {
    Out().lines(command.help);
    return 0;
  }
  JoinPathWords(command.joining, inv);
  try {
    return command.run(inv);
  } catch (const AbortLine&) {
    return 2;
  }
}

// Every write of the output is checked, the last one too.
int RunBuiltin(const Command& command, const std::string& rest) {
  int status = RunBuiltinCommand(command, rest);
  Out().flush();
  if (!Out().broken()) return status;
  ReportWriteFailure(Out().takeError());
  return kOutputFailed;
}

// A host program: a path (DOS or host form), or a name looked up on PATH, exactly in every
// directory first, then without regard to case.
std::string FindProgram(const std::string& word) {
  if (word.find_first_of("/\\:") != std::string::npos) {
    host::DosPath p = host::Resolve(word);
    if (p.error == host::DosPathError::None && base::IsExecutableFile(p.hostPath)) {
      return p.hostPath.find('/') == std::string::npos ? "./" + p.hostPath : p.hostPath;
    }
    return {};
  }
  const char* pathEnv = getenv("PATH");
  const std::vector<std::string> dirs =
      base::SearchDirectories(pathEnv != nullptr ? pathEnv : "/usr/local/bin:/usr/bin:/bin");
  if (std::string exact = base::FindExecutable(dirs, word); !exact.empty()) return exact;
  for (const std::string& dir : dirs) {
    std::string name = host::FindName(dir, word);
    if (!name.empty() && base::IsExecutableFile(dir + "/" + name)) return dir + "/" + name;
  }
  return {};
}

// The open files of one stage's redirections. Output goes to a TargetFile, so "TYPE A > A"
// cannot empty A before it is read, and a failed or interrupted command keeps the old file.
struct OpenedRedirects {
  base::UniqueFd in;
  TargetFile out;
};

bool OpenRedirects(const Stage& stage, OpenedRedirects& r) {
  for (const Redirect& redirect : stage.redirects) {
    const bool writing = redirect.kind != Redirect::Input;
    std::string hostPath = DeviceFor(redirect.target);
    if (hostPath.empty()) {
      auto p = ResolveDrive(redirect.target, writing);
      if (!p) return false;
      if (p->error != host::DosPathError::None || (!writing && !p->exists)) {
        ReportError(p->lookupError, writing ? "Path not found" : "File not found");
        return false;
      }
      hostPath = p->hostPath;
    }
    if (!writing) {
      r.in.reset(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
      if (!r.in) {
        if (!Interrupted()) ReportError(errno, "File not found");
        return false;
      }
      continue;
    }
    mode_t mask = umask(0);
    umask(mask);
    int err = 0;
    Attempt opened = Retrying('C', true, [&] {
      // A later `>` of the stage replaces an earlier one, which opening drops.
      err = r.out.open(hostPath, redirect.kind == Redirect::Append, 0666 & ~mask);
      errno = err;
      return err == 0;
    });
    if (!opened.ok) {
      if (!opened.device) ReportTargetFailure(err);
      return false;
    }
  }
  return true;
}

// Puts a stage's output in place, or drops it when the stage did not get to the end of its
// writing. Returns false when the output could not be put in place (the reason is reported).
bool CloseRedirects(OpenedRedirects& r, bool keep, bool succeeded) {
  r.in.reset();
  if (!keep) {
    r.out.discard();
    return true;
  }
  int err = r.out.commit(succeeded);
  if (err != 0) ReportTargetFailure(err);
  return err == 0;
}

struct PreparedStage {
  const Command* builtin = nullptr;
  std::string rest;
  std::vector<std::string> argv;  // host program: its path first
  OpenedRedirects redirects;
  bool succeeded = false;
  bool outputWhole = true;  // the stage got to the end of its writing (no signal, no failure)
};

bool Prepare(const Stage& stage, PreparedStage& p) {
  std::string word;
  SplitCommand(stage.text, word, p.rest);
  p.builtin = FindCommand(word);
  if (p.builtin == nullptr) {
    std::string program = word.empty() ? std::string() : FindProgram(word);
    if (program.empty()) {
      Message("Bad command or file name");
      return false;
    }
    p.argv.push_back(program);
    for (Word& w : SplitWords(p.rest)) p.argv.push_back(std::move(w.text));
  }
  return true;
}

[[noreturn]] void RunChild(PreparedStage& p) {
  ForgetChildren();  // the earlier stages are not ours
  signal(SIGPIPE, SIG_DFL);
  if (p.builtin != nullptr) {
    _exit(RunBuiltin(*p.builtin, p.rest));
  }
  std::vector<char*> argv;
  for (std::string& a : p.argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  execv(argv[0], argv.data());
  Message(errno == ENOEXEC ? "Bad command or file name" : "Access denied");
  _exit(127);
}

// Runs a built-in without a pipe in this process, so CD and EXIT act on the interpreter.
int RunInProcess(PreparedStage& p) {
  Out().flush();
  int savedIn = -1, savedOut = -1;
  if (p.redirects.in.valid()) {
    savedIn = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    dup2(p.redirects.in.get(), STDIN_FILENO);
  }
  if (p.redirects.out.isOpen()) {
    savedOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
    dup2(p.redirects.out.fd(), STDOUT_FILENO);
  }
  int status = RunBuiltin(*p.builtin, p.rest);
  if (savedIn >= 0) {
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
  }
  if (savedOut >= 0) {
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
  }
  return status;
}

int RunPipeline(std::vector<PreparedStage>& stages) {
  Out().flush();
  std::vector<pid_t> pids;
  int previous = -1;
  for (size_t i = 0; i < stages.size(); ++i) {
    int pipeFds[2] = {-1, -1};
    if (i + 1 < stages.size() && pipe2(pipeFds, O_CLOEXEC) != 0) {
      Message("Too many open files");
      break;
    }
    pid_t pid = fork();
    if (pid == 0) {
      int in = stages[i].redirects.in.valid() ? stages[i].redirects.in.get() : previous;
      int out = stages[i].redirects.out.isOpen() ? stages[i].redirects.out.fd() : pipeFds[1];
      if (in >= 0) dup2(in, STDIN_FILENO);
      if (out >= 0) dup2(out, STDOUT_FILENO);
      // A built-in child must not hold its own pipe's reading end: when the reader quits,
      // the writer has to see the pipe closed.
      for (int fd : {pipeFds[0], pipeFds[1], previous}) {
        if (fd > STDERR_FILENO) close(fd);
      }
      for (PreparedStage& other : stages) {
        for (int fd : {other.redirects.in.get(), other.redirects.out.fd()}) {
          if (fd > STDERR_FILENO) close(fd);
        }
      }
      const auto external = [](const PreparedStage& s) { return s.builtin == nullptr; };
      if (std::any_of(stages.begin(), stages.end(), external)) KeepTerminalOutputModes();
      RunChild(stages[i]);
    }
    if (previous >= 0) close(previous);
    if (pipeFds[1] >= 0) close(pipeFds[1]);
    previous = pipeFds[0];
    if (pid < 0) {
      Message("Insufficient memory");
      break;
    }
    pids.push_back(pid);
    RegisterChild(pid);
  }
  if (previous >= 0) close(previous);
  int status = pids.size() == stages.size() ? 0 : 1;
  for (size_t i = pids.size(); i < stages.size(); ++i) stages[i].outputWhole = false;
  bool passedOn = false;
  for (size_t i = 0; i < pids.size(); ++i) {
    int wstatus = 0;
    for (;;) {
      // Ctrl+C sent to us alone still ends the stages.
      if (Interrupted() && !passedOn) {
        passedOn = true;
        for (size_t j = i; j < pids.size(); ++j) kill(pids[j], SIGINT);
      }
      if (waitpid(pids[i], &wstatus, 0) >= 0 || errno != EINTR) break;
    }
    const bool last = i + 1 == stages.size();
    PreparedStage& stage = stages[i];
    stage.succeeded = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    // A stage whose reader has gone (MORE ended with Q) did not fail.
    if (!last && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGPIPE) stage.succeeded = true;
    stage.outputWhole = !WIFSIGNALED(wstatus) && !(stage.builtin != nullptr && WIFEXITED(wstatus) &&
                                                   WEXITSTATUS(wstatus) == kOutputFailed);
    if (!stage.succeeded) status = 1;
  }
  ForgetChildren();
  return status;
}

}  // namespace

int RunLine(std::string_view line) {
  ParsedLine parsed = ParseLine(line);
  if (!parsed.error.empty()) {
    Message(parsed.error);
    return 1;
  }
  if (parsed.stages.empty()) return 0;
  std::vector<PreparedStage> stages(parsed.stages.size());
  for (size_t i = 0; i < stages.size(); ++i) {
    if (!Prepare(parsed.stages[i], stages[i])) return 1;
  }
  bool opened = true;
  try {
    for (size_t i = 0; i < stages.size() && opened; ++i) {
      opened = OpenRedirects(parsed.stages[i], stages[i].redirects);
    }
  } catch (const AbortLine&) {
    opened = false;
  }
  int status = 1;
  if (opened) {
    if (stages.size() == 1 && stages[0].builtin != nullptr) {
      status = RunInProcess(stages[0]);
      stages[0].succeeded = status == 0;
      stages[0].outputWhole = status != kOutputFailed;
      if (status == kOutputFailed) status = 1;
    } else {
      status = RunPipeline(stages);
    }
  }
  // Output cut short by Ctrl+C, a signal or a failed write is dropped, and so is that of a
  // built-in that failed (it knows it did; of a host program's status we cannot tell) and
  // of every stage after it, whose input it cut short: the old file stays.
  bool inputWhole = true;
  for (PreparedStage& s : stages) {
    const bool whole = inputWhole && s.outputWhole && (s.builtin == nullptr || s.succeeded);
    inputWhole = whole;
    if (!CloseRedirects(s.redirects, opened && whole && !Interrupted(), s.succeeded)) {
      status = 1;
    }
  }
  if (Interrupted()) {
    Message("^C");
    status = 1;
  }
  return status;
}

}  // namespace dircmd
