// Menu items 4 to 7: copy, move, display and delete files through the interpreter.
#include "program/manager.h"

namespace program {

// The copy and the delete are the same lines in the move as in items 4 and 7. A path or
// mask with a blank goes in quotes: unquoted, the interpreter would take it as two words.
rt::Text DirectoryManager::CopyLine() {
  return Join({"COPY ", Word({g_.S, "\\", g_.F}), " ", Word({g_.T})});
}

rt::Text DirectoryManager::DeleteLine() {
  return Join({"DEL ", Word({g_.S, "\\", g_.F})});
}

bool DirectoryManager::CommandFailed() {
  return rt_.commands.LastExitStatus().value_or(0) != 0;
}

// A command that failed keeps what it said on the screen: the message goes below it, and
// the key wait gives the user the time to read both.
void DirectoryManager::ShowFailure(const rt::Text& message) {
  At(22, 1);
  Line(message);
  KeyWait();
}

void DirectoryManager::CopyFiles() {
  rt_.console.ClearScreen();
  g_.S = Ask("ENTER DIRECTORY TO COPY FILES FROM (SHOW FULL PATH): ");
  g_.T = Ask("ENTER DIRECTORY TO COPY FILES TO (SHOW FULL PATH): ");
  g_.F = Ask("ENTER FILE(s) TO COPY (WILD CARDS OK): ");
  rt_.trap.MarkStep(kCopyStep);
  rt_.commands.RunCommand(CopyLine());
  if (CommandFailed()) ShowFailure("COPY NOT COMPLETE.");
}

void DirectoryManager::MoveFiles() {
  rt::Console& console = rt_.console;
  console.ClearScreen();
  g_.S = Ask("ENTER DIRECTORY TO MOVE FILES FROM (SHOW FULL PATH): ");
  g_.T = Ask("ENTER DIRECTORY TO MOVE FILES TO (SHOW FULL PATH): ");
  g_.F = Ask("ENTER FILE(s) TO MOVE (WILD CARDS OK): ");
  rt_.trap.MarkStep(kMoveCopyStep);
  rt_.commands.RunCommand(CopyLine());
  // Deleting after a failed copy would lose the only copy of the files, so a failed copy
  // (some files may have been copied, or the user kept an old target) ends the move here,
  // with its messages left on the screen; so does a copy into a device such as NUL, which
  // keeps nothing. A copy that cannot be made sure to be on the disk ends it too: a power
  // loss after the delete would lose both.
  if (CommandFailed() || rt_.commands.NamesDevice(g_.T)) {
    ShowFailure("NOT EVERY FILE WAS COPIED. NOTHING WAS DELETED.");
    GoTo(kMainCycle);
  }
  if (!rt_.commands.FlushToDisk(g_.T)) {
    ShowFailure("COPY FAILED. NOTHING WAS DELETED.");
    GoTo(kMainCycle);
  }
  console.ClearScreen();
  console.PrintText("YOU ARE ABOUT TO DELETE ");
  console.PrintText(g_.F);
  console.PrintText(" FROM ");
  console.PrintText(g_.S);
  console.EndLine();
  g_.A = Ask("DO YOU WANT TO CONTINUE? Y/N: ");
  if (!IsYes(g_.A)) GoTo(kMainCycle);
  rt_.trap.MarkStep(kMoveDeleteStep);
  rt_.commands.RunCommand(DeleteLine());
  if (CommandFailed()) {
    ShowFailure("MOVE NOT COMPLETE.");
    return;
  }
  Line("MOVE COMPLETE.");
  console.Delay(0.5);
}

void DirectoryManager::DisplayFileContents() {
  rt_.console.ClearScreen();
  g_.D = Ask("ENTER DIRECTORY NAME (SHOW FULL PATH):");
  g_.F = Ask("ENTER FILE TO LOOK AT :");
  BlackBackgroundUnlessMode2();
  rt_.trap.MarkStep(kDisplayFileStep);
  rt_.commands.RunCommand(Join({"TYPE ", Word({g_.D, "\\", g_.F}), "|MORE"}));
  KeyWait();
}

void DirectoryManager::DeleteFiles() {
  rt_.console.ClearScreen();
  g_.S = Ask("ENTER DIRECTORY TO DELETE FILES FROM (SHOW FULL PATH): ");
  g_.F = Ask("ENTER FILE(s) TO DELETE (WILD CARDS OK): ");
  rt_.trap.MarkStep(kDeleteStep);
  rt_.commands.RunCommand(DeleteLine());
  if (CommandFailed()) {
    ShowFailure("DELETION NOT COMPLETE.");
    return;
  }
  Line("DELETION COMPLETE.");
  rt_.console.Delay(1.5);
}

}  // namespace program
