// The console on a headless machine: what an idle key poll costs, and how fast text goes to
// the screen in the text mode and in a graphics mode (a command's output takes this road).
#include <benchmark/benchmark.h>

#include <string>

#include "frontends/headless/headless.h"
#include "runtime/runtime.h"

namespace {

struct Machine {
  explicit Machine(int mode) : rt(pc.machine()) {
    pc.setKeepOpen(true);
    rt.graphics.SetDisplayMode(mode);
  }
  host::HeadlessMachine pc;
  rt::Runtime rt;
};

// An empty poll blocks briefly instead of returning at once, so the busy poll of a key wait
// sleeps: compare the CPU column with the wall-clock one.
void BM_EmptyPollKey(benchmark::State& state) {
  Machine m(0);
  for (auto _ : state) benchmark::DoNotOptimize(m.rt.console.PollKey());
}
BENCHMARK(BM_EmptyPollKey)->Iterations(40)->Unit(benchmark::kMillisecond);

// Full lines printed and ended, scrolling the window at the bottom every time.
void BM_PrintLines(benchmark::State& state) {
  Machine m(static_cast<int>(state.range(0)));
  const std::string line(79, 'x');
  m.rt.console.SetCursor(24, 1);
  for (auto _ : state) {
    m.rt.console.PrintText(line);
    m.rt.console.EndLine();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_PrintLines)->Arg(0)->Arg(2)->Arg(9);

}  // namespace

BENCHMARK_MAIN();
