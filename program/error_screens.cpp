// The two error screens: each shows the failure, waits for a key and resumes at the top.
#include "program/manager.h"

namespace program {

void DirectoryManager::PathErrorScreen() {
  rt_.console.ClearScreen();
  At(15, 10);
  Line("ERROR! CHECK YOUR PATH! BAD DIRECTORY NAME OR DIRECTORY DOES NOT EXIST.");
  KeyWait();
  rt_.trap.ResumeAt(kMainCycle);
}

void DirectoryManager::GeneralErrorScreen() {
  // Written over whatever the failing action left on the screen.
  rt::Console& console = rt_.console;
  At(10, 10);
  console.PrintText("ERROR TYPE");
  console.PrintNumber(rt_.trap.ErrorNumber());
  console.PrintText("AT ADDRESS");
  console.PrintNumber(rt_.trap.ErrorAddress());
  console.EndLine();
  KeyWait();
  rt_.trap.ResumeAt(kMainCycle);
}

}  // namespace program
