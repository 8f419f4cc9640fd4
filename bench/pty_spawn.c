// The floor for starting a command on a terminal: each run opens a pseudo-terminal, starts
// the program with posix_spawn in a session of its own with the default signal actions, reads
// all it writes and waits for it. Prints the median wall time of a run in microseconds.
// Usage: pty_spawn RUNS program [argument...]
#define _GNU_SOURCE
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static int byValue(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int runs = atoi(argv[1]);
  double* times = malloc(sizeof(double) * (size_t)runs);
  for (int r = 0; r < runs; ++r) {
    struct timespec s, e;
    clock_gettime(CLOCK_MONOTONIC, &s);
    int master, slave;
    if (openpty(&master, &slave, NULL, NULL, NULL) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    if (posix_spawn(&pid, argv[2], &actions, &attr, argv + 2, environ) != 0) return 1;
    close(slave);
    char buf[4096];
    while (read(master, buf, sizeof buf) > 0) {
    }
    int status;
    waitpid(pid, &status, 0);
    close(master);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    clock_gettime(CLOCK_MONOTONIC, &e);
    times[r] = (e.tv_sec - s.tv_sec) * 1e6 + (e.tv_nsec - s.tv_nsec) / 1e3;
  }
  qsort(times, (size_t)runs, sizeof *times, byValue);
  printf("%.1f\n", times[runs / 2]);
  return 0;
}
