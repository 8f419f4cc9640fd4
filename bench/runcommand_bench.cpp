// One RunCommand of a program that does nothing, as the runtime runs every command: a
// pseudo-terminal, the program started on it, its output (none) drawn, the program reaped.
// Prints the median wall time of a run in microseconds, to set against bench/pty_spawn.c.
// Usage: runcommand_bench RUNS program   (the program is what COMSPEC names; /bin/true)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: runcommand_bench RUNS program\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  ::setenv("COMSPEC", argv[2], 1);
  host::HeadlessMachine pc;
  pc.setKeepOpen(true);
  rt::Runtime rt(pc.machine());
  std::vector<double> micros;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    rt.commands.RunCommand("VER");
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(micros.begin(), micros.begin() + runs / 2, micros.end());
  std::printf("%.1f\n", micros[static_cast<size_t>(runs / 2)]);
  return 0;
}
