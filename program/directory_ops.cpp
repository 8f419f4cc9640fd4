// Menu items 1, 2, 3, 8 and 9: make or change a directory, listings, removal, the tree.
#include "program/manager.h"

namespace program {

// Ends by jumping: GoTo throws a PlaceJump that Run catches, so neither Dispatch nor the common
// tail of MainCycle resumes. The other items here return normally and leave the clearing and the
// jump to that tail.
void DirectoryManager::MakeOrChangeDirectory() {
  rt_.console.ClearScreen();
  At(10, 10);
  Line("You will be asked to establish a directory in this routine.");
  KeyWait();
  rt_.console.ClearScreen();
  DirectoryRoutine();
  GoTo(kMainCycle);
}

void DirectoryManager::DirectoryRoutine() {
  rt_.console.ClearScreen();
  BlackBackgroundUnlessMode2();
  At(10, 10);
  rt_.trap.MarkStep(kListArchivesStep);
  rt_.commands.RunCommand("DIR *.LZH");
  // The questions go over whatever the listing wrote there.
  At(14, 1);
  g_.HereAnswer = Ask("IS THIS WHERE YOU WANT TO BE? Y/N: ");
  g_.ChangeAnswer = Ask("DO YOU WANT TO CHANGE DIRECTORY? Y/N: ");
  if (IsYes(g_.ChangeAnswer)) ChangeDirectoryStep();
  g_.MakeAnswer = Ask("DO YOU WANT TO MAKE A DIRECTORY? Y/N: ", true);
  if (IsYes(g_.MakeAnswer)) MakeDirectoryStep();
}

// A failed change goes to the path error screen, which resumes at the main cycle, so the question
// about making a directory is then never asked.
void DirectoryManager::ChangeDirectoryStep() {
  g_.P = Ask("ENTER DIRECTORY IN PATH ORDER: ");
  // Left armed afterwards: it covers the rest of the routine and the next pass's start.
  rt_.trap.ArmErrorTarget(kPathErrorScreen);
  rt_.commands.ChangeDirectory(g_.P);
}

void DirectoryManager::MakeDirectoryStep() {
  rt_.trap.ArmErrorTarget(kPathErrorScreen);
  rt_.console.ClearScreen();
  At(12, 12);
  g_.N = Ask("What is the name for the new directory?(up to 8 alphas):");
  // Replaces the path target, so a refused name shows the error number and address 620 instead of
  // the path message.
  rt_.trap.ArmErrorTarget(kGeneralErrorScreen);
  rt_.trap.MarkStep(kMakeDirectoryStep);
  rt_.commands.MakeDirectory(g_.N);
}

void DirectoryManager::ViewOtherDirectories() {
  rt_.console.ClearScreen();
  g_.D = Ask("ENTER DIRECTORY NAME TO VIEW (SHOW FULL PATH):");
  g_.M = Ask("ENTER FILE MASK (*.DTA, etc.) :");
  BlackBackgroundUnlessMode2();
  rt_.trap.MarkStep(kViewOtherListStep);
  // With D = C:\MY DOCS and M = *.DTA the line is DIR "C:\MY DOCS\*.DTA"/W; without the blank,
  // Word adds no quotes.
  rt_.commands.RunCommand(Join({"DIR ", Word({g_.D, "\\", g_.M}), "/W"}));
  KeyWait();
}

void DirectoryManager::ViewDefaultDirectory() {
  rt_.console.ClearScreen();
  BlackBackgroundUnlessMode2();
  rt_.trap.MarkStep(kViewDefaultListStep);
  rt_.commands.RunCommand("DIR/W");
  KeyWait();
}

void DirectoryManager::RemoveDirectories() {
  rt::Console& console = rt_.console;
  console.ClearScreen();
  g_.R = Ask("ENTER DIRECTORY NAME TO REMOVE (SHOW FULL PATH):");
  BlackBackgroundUnlessMode2();
  rt_.trap.MarkStep(kRemoveListStep);
  rt_.commands.RunCommand(Join({"DIR ", Word({g_.R}), "/W"}));
  // A new step, so the error screen tells a failed removal (490) from a failed listing (480).
  rt_.trap.MarkStep(kRemoveDirectoryStep);
  rt_.commands.RemoveDirectory(g_.R);
  console.PrintText("DIRECTORY ");
  console.PrintText(g_.R);
  console.PrintText(" REMOVED.");
  console.EndLine();
  // MainCycle clears the screen as soon as this returns; the delay keeps the message readable.
  console.Delay(1.5);
}

void DirectoryManager::ViewTree() {
  rt_.console.ClearScreen();
  BlackBackgroundUnlessMode2();
  Line("READING DIRECTORIES PLEASE WAIT.");
  rt_.trap.MarkStep(kTreeStep);
  // The interpreter itself sets up the pipe, as RunCommand hands it the whole line after /C.
  rt_.commands.RunCommand("TREE|MORE");
  KeyWait();
}

}  // namespace program
