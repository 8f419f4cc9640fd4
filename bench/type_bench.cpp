// TYPE of a large file through RunCommand: dircmd on a pseudo-terminal, its output parsed
// and drawn into the video model of a headless machine in text mode.
// Environment: TYPE_BENCH_DIRCMD (the interpreter), TYPE_BENCH_FILE (the file to show).
// bench/type_bench.sh makes the file and sets both; it compares the time with the same
// bytes through a bare pseudo-terminal into a program that discards them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontends/headless/headless.h"
#include "runtime/runtime.h"

namespace {

void TypeThroughRunCommand(benchmark::State& state) {
  const char* dircmd = std::getenv("TYPE_BENCH_DIRCMD");
  const char* file = std::getenv("TYPE_BENCH_FILE");
  if (dircmd == nullptr || file == nullptr) {
    state.SkipWithError("set TYPE_BENCH_DIRCMD and TYPE_BENCH_FILE");
    return;
  }
  const std::filesystem::path path = std::filesystem::absolute(file);
  ::setenv("COMSPEC", dircmd, 1);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(path.parent_path());
  for (auto _ : state) {
    host::HeadlessMachine pc;
    rt::Runtime rt(pc.machine());
    rt.commands.RunCommand("TYPE " + path.filename().string());
    benchmark::DoNotOptimize(pc.video.cell(0, 0));
  }
  std::filesystem::current_path(home);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(TypeThroughRunCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
