// The main menu, its one typed number and the dispatch on it.
#include <array>

#include "program/manager.h"

namespace program {

namespace {
const std::array<rt::Text, 10> kMenuLines = {
    "  1. MAKE/CHANGE DIRECTORY  ", "  2. VIEW OTHER DIRECTORIES ", "  3. VIEW DEFAULT DIRECTORY ",
    "  4. COPY FILES             ", "  5. MOVE FILES             ", "  6. DISPLAY FILE CONTENTS  ",
    "  7. DELETE FILES           ", "  8. REMOVE DIRECTORIES     ", "  9. VIEW TREE              ",
    " 10. QUIT                   ",
};
}  // namespace

void DirectoryManager::MainMenu() {
  rt::Console& console = rt_.console;
  for (int item = 0; item < 10; ++item) {
    At(13 + item, 30);
    Line(kMenuLines[item]);
  }
  At(23, 30);
  rt_.trap.MarkStep(kStoreMenuChoiceStep);
  console.PromptLine("   SELECT 1 THROUGH 10 :  ");
  g_.MenuChoice = rt::StoreSingle(rt_, console.ReadNumberField());
  rt_.trap.RaisePendingArithmetic();
}

void DirectoryManager::Dispatch() {
  // Compared in double precision; the widening is exact, so only a choice that is the whole
  // number in single precision picks an item.
  const double choice = g_.MenuChoice;
  if (choice == 1) {
    MakeOrChangeDirectory();
  } else if (choice == 2) {
    ViewOtherDirectories();
  } else if (choice == 3) {
    ViewDefaultDirectory();
  } else if (choice == 4) {
    CopyFiles();
  } else if (choice == 5) {
    MoveFiles();
  } else if (choice == 6) {
    DisplayFileContents();
  } else if (choice == 7) {
    DeleteFiles();
  } else if (choice == 8) {
    RemoveDirectories();
  } else if (choice == 9) {
    ViewTree();
  } else if (choice == 10) {
    GoTo(rt::kEndProgram);
  }
}

}  // namespace program
