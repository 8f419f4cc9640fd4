// The title screen: credits in every mode, the drawn logo and the menu panel in mode 9.
#include <string>

#include "program/manager.h"

namespace program {

void DirectoryManager::TitleFirstPortion() {
  rt::Graphics& graphics = rt_.graphics;
  rt::Macro& macro = rt_.macro;
  if (g_.DisplayMode == 2 || g_.DisplayMode == 0) {
    At(2, 1);
    Line("(C)");
  }
  At(4, 32);
  Line("A DIRECTORY MANAGER BY");
  if (g_.DisplayMode == 9) {
    // The circled c that stands where the other modes show "(C)".
    graphics.DrawCircle(5, 21, 5, 7);
    macro.DrawMacro("C7 BM6,20 H1 L1 G1 D2 F1 R1 E1");
  }
  if (g_.DisplayMode != 0 && g_.DisplayMode != 2) {
    macro.DrawMacro("BM150,150");
    macro.DrawMacro(
        "C15E16R8E12R4E8F4R8F12R4F12E20R16E24R12E28F24R8F32R4F16E16R8E12R4E8F4R8F12R12F28M150,"
        "150");
    graphics.FloodFill(155, 147, 15, 15);
    macro.DrawMacro("C7 BM544,110 R2 L1 D3 BM550,110 D3 U3 F3 E3 D3");
    At(9, 56);
    Line("VEXO Software");
    // From column 1 of row 10, where the line above left the cursor.
    Line(std::string(50, ' ') + "Vast Exact Orderly Filings" + " ");
    // The panel behind the menu: a grey box and a cyan one over it.
    graphics.DrawLine(rt::Point{135, 151}, rt::Point{590, 345}, 7, rt::LineShape::FilledBox);
    graphics.DrawLine(rt::Point{145, 156}, rt::Point{600, 350}, 3, rt::LineShape::FilledBox);
  }
}

void DirectoryManager::TitleLastPortion() {
  if (g_.DisplayMode == 0 || g_.DisplayMode == 2) {
    At(9, 36);
    Line("VEXO SOFTWARE  TM");
    At(10, 31);
    Line("Vast Exact Orderly Filings");
  }
}

}  // namespace program
