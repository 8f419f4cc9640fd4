// CPU used while the program waits 10 seconds (KEYWAIT_SECONDS) for a key that never comes:
// in the key poll loop of a press-any-key wait, and in a line read. Both should sleep, not
// spin; the counters give the waiting thread's CPU time (getrusage) against the wall-clock
// time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "frontends/headless/headless.h"
#include "host/key.h"
#include "runtime/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::chrono::milliseconds kWait{[] {
  const char* seconds = std::getenv("KEYWAIT_SECONDS");
  return static_cast<long>((seconds != nullptr ? std::atof(seconds) : 10.0) * 1000);
}()};

double ThreadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void Report(benchmark::State& state, double cpuMs, Clock::duration wall) {
  const double wallMs = std::chrono::duration<double, std::milli>(wall).count();
  state.counters["cpu_ms"] = cpuMs;
  state.counters["wall_ms"] = wallMs;
  state.counters["cpu_percent"] = 100.0 * cpuMs / wallMs;
}

// The press-any-key wait: PollKey again and again until a key comes.
void BM_PollKeyIdle(benchmark::State& state) {
  host::HeadlessMachine pc;
  pc.setKeepOpen(true);
  rt::Runtime rt(pc.machine());
  for (auto _ : state) {
    const double cpuBefore = ThreadCpuMs();
    const Clock::time_point start = Clock::now();
    int64_t polls = 0;
    while (Clock::now() - start < kWait) {
      benchmark::DoNotOptimize(rt.console.PollKey());
      ++polls;
    }
    Report(state, ThreadCpuMs() - cpuBefore, Clock::now() - start);
    state.counters["polls"] = static_cast<double>(polls);
  }
}
BENCHMARK(BM_PollKeyIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A line read with no key typed; Enter arrives from another thread when the time is up.
void BM_PromptLineIdle(benchmark::State& state) {
  host::HeadlessMachine pc;
  pc.setKeepOpen(true);
  rt::Runtime rt(pc.machine());
  for (auto _ : state) {
    const double cpuBefore = ThreadCpuMs();
    const Clock::time_point start = Clock::now();
    std::thread typist([&pc] {
      std::this_thread::sleep_for(kWait);
      pc.type(host::Key::Char(13));
    });
    rt.console.PromptLine("SELECT 1, 2 OR 3: ");
    Report(state, ThreadCpuMs() - cpuBefore, Clock::now() - start);
    typist.join();
  }
}
BENCHMARK(BM_PromptLineIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
