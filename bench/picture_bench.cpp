// The pictures made of one frame: the headless machine's image (the PNG's pixels), the
// terminal's frame drawing and, where the window is built, the window's picture.
#include <benchmark/benchmark.h>

#include <string>

#include "frontends/headless/headless.h"
#include "frontends/headless/screen.h"
#include "frontends/terminal/render.h"
#include "runtime/runtime.h"
#ifdef DIRMGR_BENCH_WINDOW
#include "frontends/window/picture.h"
#endif

namespace {

// A screen full of text in every attribute (mode 0), or text and figures (modes 2 and 9).
host::Frame FullFrame(int mode) {
  host::HeadlessMachine pc;
  rt::Runtime rt(pc.machine());
  rt.graphics.SetDisplayMode(mode);
  if (mode != 0) {
    rt.graphics.DrawCircle(320, 100, 90, 7);
    rt.graphics.FloodFill(320, 100, 3, 7);
  }
  for (int row = 0; row < host::kTextRows; ++row) {
    for (int col = 0; col < host::kTextCols; ++col) {
      const auto ch = static_cast<uint8_t>(33 + (row * host::kTextCols + col) % 200);
      const auto attr = static_cast<uint8_t>((row * 7 + col) & 0x7F);
      if (mode == 0) {
        pc.video.setCell(row, col, host::Cell{ch, attr});
      } else if ((row + col) % 3 == 0) {
        pc.video.drawGlyph(row, col, ch, static_cast<uint8_t>(attr & 15), 0);
      }
    }
  }
  return pc.video.frame(true);
}

void BM_HeadlessImage(benchmark::State& state) {
  const host::Frame frame = FullFrame(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(host::RenderImage(frame).pixels.data());
}
BENCHMARK(BM_HeadlessImage)->Arg(0)->Arg(2)->Arg(9)->Unit(benchmark::kMicrosecond);

// Every frame drawn afresh, in true colour, as cells (no pixel protocol).
void BM_TerminalFrame(benchmark::State& state) {
  const host::Frame frame = FullFrame(static_cast<int>(state.range(0)));
  term::TermCaps caps;
  caps.colour = term::TermCaps::Colour::TrueColour;
  term::Renderer renderer(caps);
  std::string out;
  for (auto _ : state) {
    renderer.invalidate();
    out.clear();
    renderer.render(frame, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_TerminalFrame)->Arg(0)->Arg(2)->Arg(9)->Unit(benchmark::kMicrosecond);

#ifdef DIRMGR_BENCH_WINDOW
// Every row painted: the frame says it is new each time.
void BM_WindowPicture(benchmark::State& state) {
  host::Frame frame = FullFrame(static_cast<int>(state.range(0)));
  frame.full = true;
  win::Picture picture;
  for (auto _ : state) {
    benchmark::DoNotOptimize(picture.paint(frame, win::BlinkPhase{}));
    benchmark::DoNotOptimize(picture.pixels());
  }
}
BENCHMARK(BM_WindowPicture)->Arg(0)->Arg(2)->Arg(9)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
