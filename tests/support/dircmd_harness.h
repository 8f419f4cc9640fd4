#pragma once
// The real dircmd binary on real files in a temporary directory: through pipes where it
// must not find a terminal, on a pseudo-terminal where it reads keys.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  std::string channel;  // what dircmd wrote to DIRMGR_CHANNEL
};

// A pseudo-terminal of 25 rows by 80 columns, as the program's screen is.
void OpenScreenTerminal(int& master, int& slave);

// The arrow keys as a terminal sends them.
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";

// "line 1\n" up to "line `to`\n", from `from`: a text whose every line says where it is.
std::string Lines(int from, int to);

// The names that "DIR mask /W" shows, in order (none of them holds a blank).
std::vector<std::string> WideNames(const std::string& out);

class DircmdTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  std::string DosDir() const;
  void Write(const std::string& name, const std::string& bytes) { WriteFile(P(name), bytes); }
  void MakeDir(const std::string& name) { fs::create_directories(P(name)); }
  bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(P(name))); }

  // Every name below the directory with its content, to show what a command touched.
  std::string Snapshot() const;

  // Runs "dircmd /C line" without a terminal (its own session), input from /dev/null.
  // `alsoDrain` are further descriptors to collect from while it runs (the reading end of a
  // FIFO it writes, say); they are closed at the end.
  Result Run(const std::string& line, bool channel = true,
             std::vector<std::pair<int, std::string*>> alsoDrain = {});

  // `input`, when given, comes through a pipe as standard input.
  Result RunArgs(const std::vector<std::string>& args, bool channel,
                 const std::string* input = nullptr,
                 std::vector<std::pair<int, std::string*>> alsoDrain = {});

  // The exit status of a child whose output has ended; one that still runs seconds later
  // hangs.
  static int Reap(pid_t pid);

  // How dircmd starts with `args`: in the test directory (as user_ when set), with
  // `channel` (none, when -1) as the interpreter's channel. The caller adds where its
  // standard descriptors go.
  SpawnOptions Dircmd(const std::vector<std::string>& args, int channel = -1) const;

  // dircmd in a session of its own without a terminal: input from `in` (from /dev/null when
  // -1), output and messages to `out` and `err`.
  pid_t StartPiped(int in, int out, int err, int channel, const std::vector<std::string>& args);

  // dircmd with the terminal `slave` as its controlling terminal and standard descriptors.
  pid_t StartOnTerminal(int slave, int channel, const std::vector<std::string>& args);

  // Runs dircmd on a pseudo-terminal that is its controlling terminal. Each time dircmd
  // signals through the channel that it waits for a key, `onKeyWait` runs (when given) and
  // the next string of `keys` is typed; when none is left the run is ended, and `starved`
  // tells so. Without the channel all the keys are typed ahead at the start. `translate`:
  // the terminal turns LF into CR LF on output, as it does by default; without it the screen
  // holds the bytes dircmd wrote.
  struct PtyResult {
    int status = -1;
    std::string screen;
    int keyWaits = 0;
    bool starved = false;
  };
  PtyResult RunPty(const std::vector<std::string>& args, std::vector<std::string> keys,
                   bool channel = true, bool translate = true,
                   const std::function<void()>& onKeyWait = nullptr);

  // When set, dircmd runs as this user and group (and in no other group), as another user of
  // the machine would; only root can start it so.
  std::optional<std::pair<uid_t, gid_t>> user_;
  TempDir tmp_{"dircmd-test"};
  std::string dir_ = tmp_.path().string();  // a test may point it elsewhere for a while
};

}  // namespace testsupport
