// The figures of the mode-9 title screen, drawn over and over on a headless machine.
#include <benchmark/benchmark.h>

#include "frontends/headless/headless.h"
#include "runtime/runtime.h"

namespace {

// Times the title screen's figures, together and in parts. Each benchmark builds one Screen before
// its loop, so setting up the machine and the mode is not timed. DrawMountain and DrawPanel are
// shared, so the parts measure the same drawing as the whole. Where a benchmark clears the screen,
// that is timed too, and BM_ClearScreenOnly shows its share.
constexpr const char* kLetterC = "C7 BM6,20 H1 L1 G1 D2 F1 R1 E1";
constexpr const char* kMountain =
    "C15E16R8E12R4E8F4R8F12R4F12E20R16E24R12E28F24R8F32R4F16E16R8E12R4E8F4R8F12R12F28M150,150";
constexpr const char* kTradeMark = "C7 BM544,110 R2 L1 D3 BM550,110 D3 U3 F3 E3 D3";

// `pc` must be declared before `rt`: members are constructed in that order, and `rt` is made from
// pc.machine().
struct Screen {
  Screen() : rt(pc.machine()) { rt.graphics.SetDisplayMode(9); }
  void Clear() { pc.video.fillPixels(0); }
  host::HeadlessMachine pc;
  rt::Runtime rt;
};

void DrawMountain(rt::Runtime& rt) {
  rt.macro.DrawMacro("BM150,150");
  rt.macro.DrawMacro(kMountain);
  // Starts inside the outline and stops at colour 15, which the macro set with C15.
  rt.graphics.FloodFill(155, 147, 15, 15);
}

void DrawPanel(rt::Runtime& rt) {
  rt.graphics.DrawLine(rt::Point{135, 151}, rt::Point{590, 345}, 7, rt::LineShape::FilledBox);
  // Lies 10 to the right and 5 below the first box, leaving a strip of it at the left and top.
  rt.graphics.DrawLine(rt::Point{145, 156}, rt::Point{600, 350}, 3, rt::LineShape::FilledBox);
}

// One whole title screen: circle, the three macros, the fill and the two boxes.
void BM_TitleScreenFigures(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.Clear();
    s.rt.graphics.DrawCircle(5, 21, 5, 7);
    s.rt.macro.DrawMacro(kLetterC);
    DrawMountain(s.rt);
    s.rt.macro.DrawMacro(kTradeMark);
    DrawPanel(s.rt);
    benchmark::DoNotOptimize(s.pc.video.generation());
  }
  state.SetLabel("time per screen");
}
BENCHMARK(BM_TitleScreenFigures)->Unit(benchmark::kMicrosecond);

void BM_MountainOutlineAndFill(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.Clear();
    DrawMountain(s.rt);
  }
}
BENCHMARK(BM_MountainOutlineAndFill)->Unit(benchmark::kMicrosecond);

void BM_PanelBoxes(benchmark::State& state) {
  Screen s;
  for (auto _ : state) DrawPanel(s.rt);
}
BENCHMARK(BM_PanelBoxes)->Unit(benchmark::kMicrosecond);

void BM_CircleRadius(benchmark::State& state) {
  Screen s;
  const auto radius = static_cast<double>(state.range(0));
  for (auto _ : state) s.rt.graphics.DrawCircle(320, 175, radius, 15);
}
// 5 is the radius of the title screen's own circle; 170 shows how the cost grows with size.
BENCHMARK(BM_CircleRadius)->Arg(5)->Arg(170)->Unit(benchmark::kMicrosecond);

void BM_ClearScreenOnly(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.Clear();
}
BENCHMARK(BM_ClearScreenOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
