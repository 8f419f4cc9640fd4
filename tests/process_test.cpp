// Spawn, the one way tests start a child: each descriptor, the environment, the directory and
// the terminal arrive as asked, whatever numbers the descriptors have here, and nothing else
// leaks into the child.
#include "tests/support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::Drain;
using testsupport::Spawn;
using testsupport::SpawnOptions;
using testsupport::WaitStatus;

// `script` run by sh with `options`, its standard output kept where `options` sends it
// nowhere else.
struct Ran {
  int status = -1;
  std::string out;
};
Ran RunShell(const std::string& script, SpawnOptions options = {}) {
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  options.argv = {"sh", "-c", script};
  if (options.out < 0) options.out = out[1];
  const pid_t pid = Spawn(options);
  close(out[1]);
  Ran ran;
  Drain({{out[0], &ran.out}});
  ran.status = WaitStatus(pid);
  return ran;
}

// Two descriptors that trade numbers in the child: moved one after the other, the second
// would find the first already overwritten.
TEST(Spawn, DescriptorsThatTradeNumbersArriveCrossed) {
  int a[2], b[2];
  ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(b, O_CLOEXEC), 0);
  // sh names descriptors by one digit: two numbers under 10 that are free here (what runs
  // the test may hand it some).
  std::vector<int> unused;
  for (int fd = 9; fd >= 3 && unused.size() < 2; --fd) {
    if (fcntl(fd, F_GETFD) == -1) unused.push_back(fd);
  }
  ASSERT_EQ(unused.size(), 2u);
  const int x = unused[0], y = unused[1];
  ASSERT_EQ(dup3(a[1], x, O_CLOEXEC), x);
  ASSERT_EQ(dup3(b[1], y, O_CLOEXEC), y);
  close(a[1]);
  close(b[1]);
  SpawnOptions options;
  const std::string sx = std::to_string(x), sy = std::to_string(y);
  options.argv = {"sh", "-c", "echo to" + sx + " >&" + sx + "; echo to" + sy + " >&" + sy};
  options.moreFds = {{x, y}, {y, x}};
  const pid_t pid = Spawn(options);
  close(x);
  close(y);
  std::string atA, atB;
  Drain({{a[0], &atA}, {b[0], &atB}});
  EXPECT_EQ(WaitStatus(pid), 0);
  EXPECT_EQ(atA, "to" + sy + "\n");  // a's writing end was x here, the child's y
  EXPECT_EQ(atB, "to" + sx + "\n");
}

TEST(Spawn, ADescriptorNotNamedIsClosedInTheChild) {
  int leak[2];
  ASSERT_EQ(pipe(leak), 0);  // without close-on-exec, as a careless open leaves one
  const std::string script = "[ -e /proc/$$/fd/" + std::to_string(leak[1]) +
                             " ] && echo open || echo closed; [ -e /proc/$$/fd/3 ] && echo three";
  SpawnOptions options;
  options.moreFds = {{3, leak[0]}};  // below the leaked one, which is above every kept one
  EXPECT_EQ(RunShell(script, options).out, "closed\nthree\n");
  close(leak[0]);
  close(leak[1]);
}

TEST(Spawn, EnvironmentAndDirectoryAreTheChildsAlone) {
  testsupport::TempDir dir("spawn-test");
  SpawnOptions options;
  options.env = {"PATH=/usr/bin:/bin", "ONLY=here"};
  options.workDir = dir.path();
  EXPECT_EQ(RunShell("pwd; echo \"$ONLY\" \"${HOME-unset}\"", options).out,
            dir.path().string() + "\nhere unset\n");
}

// The terminal becomes the controlling one (/dev/tty opens); a session of its own has none.
TEST(Spawn, ATerminalIsTheControllingOneAndANewSessionHasNone) {
  const std::string script = "if (: </dev/tty) 2>/dev/null; then echo ctty; else echo none; fi";
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  SpawnOptions onTerminal;
  onTerminal.terminal = slave;
  onTerminal.out = out[1];
  onTerminal.argv = {"sh", "-c", script};
  const pid_t pid = Spawn(onTerminal);
  close(out[1]);
  close(slave);
  std::string said;
  Drain({{out[0], &said}});
  EXPECT_EQ(WaitStatus(pid), 0);
  EXPECT_EQ(said, "ctty\n");
  close(master);

  SpawnOptions alone;
  alone.newSession = true;
  EXPECT_EQ(RunShell(script, alone).out, "none\n");
}

TEST(Spawn, WhatFailsBeforeExecIsTheChildsExitStatus) {
  struct Case {
    const char* what;
    std::string program;
    std::string workDir;
    bool failingSetup;
    int status;
  } cases[] = {
      {"no such program", "/nonexistent/program", "", false, testsupport::kSpawnNoExec},
      {"no such directory", "/bin/true", "/nonexistent", false, testsupport::kSpawnNoDirectory},
      {"the setup step", "/bin/true", "", true, 77},
      {"a program from PATH", "true", "", false, 0},
  };
  for (const Case& c : cases) {
    SpawnOptions options;
    options.argv = {c.program};
    options.workDir = c.workDir;
    if (c.failingSetup) options.inChild = [] { return 77; };
    EXPECT_EQ(WaitStatus(Spawn(options)), c.status) << c.what;
  }
}

}  // namespace
