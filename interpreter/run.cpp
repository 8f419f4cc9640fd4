#include "interpreter/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/dospath.h"
#include "interpreter/commands.h"
#include "interpreter/console.h"
#include "interpreter/line.h"
#include "interpreter/output.h"
#include "interpreter/select.h"

namespace dircmd {
namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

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
        char letter = Upper(t[i + 1]);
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

// Abort at a device failure ends the command with status 2.
int RunBuiltin(const Command& command, const std::string& rest) {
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

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A host program: a path (DOS or host form), or a name looked up on PATH, exactly in every
// directory first, then without regard to case.
std::string FindProgram(const std::string& word) {
  if (word.find_first_of("/\\:") != std::string::npos) {
    host::DosPath p = host::Resolve(word);
    if (p.error == host::DosPathError::None && IsExecutableFile(p.hostPath)) {
      return p.hostPath.find('/') == std::string::npos ? "./" + p.hostPath : p.hostPath;
    }
    return {};
  }
  const char* pathEnv = getenv("PATH");
  std::string pathList = pathEnv != nullptr ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> dirs;
  size_t start = 0;
  for (;;) {
    size_t colon = pathList.find(':', start);
    std::string dir = pathList.substr(start, colon - start);
    dirs.push_back(dir.empty() ? "." : dir);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  for (const std::string& dir : dirs) {
    std::string candidate = dir + "/" + word;
    if (IsExecutableFile(candidate)) return candidate;
  }
  for (const std::string& dir : dirs) {
    std::string name = host::FindName(dir, word);
    if (!name.empty() && IsExecutableFile(dir + "/" + name)) return dir + "/" + name;
  }
  return {};
}

// The open files of one stage's redirections. Output to an existing or new regular file is
// written under a temporary name beside it and renamed into place at the end, so that
// "TYPE A > A" cannot empty A before it is read.
struct OpenedRedirects {
  int in = -1;
  int out = -1;
  std::string temporary;  // renamed to `final` when the stage has ended
  std::string final;
};

void CloseRedirects(OpenedRedirects& r, bool keep) {
  if (r.in >= 0) close(r.in);
  if (r.out >= 0) close(r.out);
  r.in = r.out = -1;
  if (!r.temporary.empty()) {
    if (!keep || rename(r.temporary.c_str(), r.final.c_str()) != 0) unlink(r.temporary.c_str());
    UnregisterTemporary(r.temporary);
    r.temporary.clear();
  }
}

std::string DeviceName(const std::string& target) {
  std::string t = target;
  if (!t.empty() && t.back() == ':') t.pop_back();
  if (host::EqualsNoCase(t, "NUL")) return "/dev/null";
  if (host::EqualsNoCase(t, "CON")) return "/dev/tty";
  return {};
}

bool OpenRedirects(const Stage& stage, OpenedRedirects& r) {
  for (const Redirect& redirect : stage.redirects) {
    const bool writing = redirect.kind != Redirect::Input;
    std::string device = DeviceName(redirect.target);
    std::string hostPath = device;
    if (hostPath.empty()) {
      auto p = ResolveDrive(redirect.target, writing);
      if (!p) return false;
      if (p->error != host::DosPathError::None || (!writing && !p->exists)) {
        Message(writing ? "Path not found" : "File not found");
        return false;
      }
      hostPath = p->hostPath;
    }
    int& slot = writing ? r.out : r.in;
    if (slot >= 0) close(slot);
    slot = -1;
    if (!writing) {
      slot = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
      if (slot < 0) {
        Message("File not found");
        return false;
      }
      continue;
    }
    if (!r.temporary.empty()) {  // a later `>` of the stage replaces an earlier one
      unlink(r.temporary.c_str());
      UnregisterTemporary(r.temporary);
      r.temporary.clear();
    }
    struct stat st {};
    const bool exists = stat(hostPath.c_str(), &st) == 0;
    const bool append = redirect.kind == Redirect::Append;
    const bool inPlace = !device.empty() || (exists && !S_ISREG(st.st_mode)) || append;
    const int flags =
        O_WRONLY | O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0) | (exists ? 0 : O_CREAT | O_EXCL);
    std::string dir = hostPath;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash == 0 ? 1 : slash);
    const std::string pattern = JoinPath(dir, ".dircmd-XXXXXX");
    std::string temporary;
    Attempt opened = Retrying('C', true, [&] {
      if (inPlace) {
        slot = open(hostPath.c_str(), flags, 0666);
      } else {
        temporary = pattern;
        slot = mkostemp(temporary.data(), O_CLOEXEC);
      }
      return slot >= 0;
    });
    if (!opened.ok) {
      if (!opened.device) Message("Access denied");
      return false;
    }
    if (!inPlace) {
      r.temporary = temporary;
      r.final = hostPath;
      RegisterTemporary(r.temporary);
      mode_t mask = umask(0);
      umask(mask);
      fchmod(slot, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    }
  }
  return true;
}

struct PreparedStage {
  const Command* builtin = nullptr;
  std::string rest;
  std::vector<std::string> argv;  // host program: its path first
  OpenedRedirects redirects;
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
  signal(SIGPIPE, SIG_DFL);
  if (p.builtin != nullptr) {
    int status = RunBuiltin(*p.builtin, p.rest);
    Out().flush();
    _exit(status);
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
  if (p.redirects.in >= 0) {
    savedIn = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 10);
    dup2(p.redirects.in, STDIN_FILENO);
  }
  if (p.redirects.out >= 0) {
    savedOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
    dup2(p.redirects.out, STDOUT_FILENO);
  }
  int status = RunBuiltin(*p.builtin, p.rest);
  Out().flush();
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
      int in = stages[i].redirects.in >= 0 ? stages[i].redirects.in : previous;
      int out = stages[i].redirects.out >= 0 ? stages[i].redirects.out : pipeFds[1];
      if (in >= 0) dup2(in, STDIN_FILENO);
      if (out >= 0) dup2(out, STDOUT_FILENO);
      // A built-in child must not hold its own pipe's reading end: when the reader quits,
      // the writer has to see the pipe closed.
      for (int fd : {pipeFds[0], pipeFds[1], previous}) {
        if (fd > STDERR_FILENO) close(fd);
      }
      for (PreparedStage& other : stages) {
        for (int fd : {other.redirects.in, other.redirects.out}) {
          if (fd > STDERR_FILENO) close(fd);
        }
      }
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
  }
  if (previous >= 0) close(previous);
  int status = pids.size() == stages.size() ? 0 : 1;
  for (size_t i = 0; i < pids.size(); ++i) {
    int wstatus = 0;
    while (waitpid(pids[i], &wstatus, 0) < 0 && errno == EINTR) {
    }
    const bool last = i + 1 == stages.size();
    bool ok = WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    // A stage whose reader has gone (MORE ended with Q) did not fail.
    if (!last && WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGPIPE) ok = true;
    if (!ok) status = 1;
  }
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
    } else {
      status = RunPipeline(stages);
    }
  }
  for (PreparedStage& s : stages) CloseRedirects(s.redirects, opened);
  if (Interrupted()) {
    Message("^C");
    status = 1;
  }
  return status;
}

}  // namespace dircmd
