// Program entry, start-up, the main cycle and the end of the program.
#include <cmath>

#include "program/manager.h"

namespace program {

RunResult RunDirectoryManager(host::Machine machine) {
  rt::Runtime rt(machine);
  DirectoryManager manager(rt);
  return manager.Run();
}

RunResult DirectoryManager::Run() {
  RunResult result;
  if (!StartupChecks()) return result;

  // The place loop: runs the current place until a jump names the next one. Program start
  // is not a place but runs here too, so that its failures reach the armed target.
  rt::Label next = rt::kNoLabel;
  for (;;) {
    try {
      switch (next) {
        case rt::kNoLabel:
          ProgramStart();
          break;
        case kMainCycle:
          MainCycle();
          break;
        case kMonitorQuestion:
          MonitorQuestion();
          break;
        case kPathErrorScreen:
          PathErrorScreen();
          break;
        case kGeneralErrorScreen:
          GeneralErrorScreen();
          break;
        case rt::kEndProgram:
          EndProgram();
          return Ended(result);
        case rt::kHalt:
        default:
          result.halted = true;
          result.commandInterrupted = rt_.commands.Interrupted();
          result.errorReport = rt_.trap.LastReport();
          result.errorInWords = rt_.trap.ReportInWords();
          return result;
      }
    } catch (const rt::PlaceJump& jump) {
      if (next == rt::kEndProgram) {
        // Closing the files failed on the way out: the display is still given back.
        rt_.graphics.GiveDisplayBack();
        return Ended(result);
      }
      next = jump.target;
    }
  }
}

// An end with an error report is a failure, and says so by its exit code.
RunResult DirectoryManager::Ended(RunResult result) const {
  result.errorReport = rt_.trap.LastReport();
  result.errorInWords = rt_.trap.ReportInWords();
  if (!result.errorReport.empty()) result.exitCode = 1;
  return result;
}

void DirectoryManager::GoTo(rt::Label place) {
  throw rt::PlaceJump{place};
}

bool DirectoryManager::StartupChecks() {
  host::Dos& dos = rt_.dos();
  if (dos.majorVersion() < 2) {
    ShowStartupMessage("Requires DOS #2.XX/3.XX");
    return false;
  }
  if (dos.availableMemory() < kProgramMemoryNeed) {
    ShowStartupMessage("Program too big to fit in memory");
    return false;
  }
  rt_.graphics.KeepStartingDisplay();
  return true;
}

void DirectoryManager::ShowStartupMessage(const rt::Text& message) {
  // Written before the program runs: no fit rule and no break check, as the system prints.
  for (char c : message) rt_.console.WriteCharacter(static_cast<uint8_t>(c));
  rt_.console.NewLine();
}

void DirectoryManager::ProgramStart() {
  g_ = Globals{};
  rt_.console.ClearScreen();
  rt_.trap.ArmErrorTarget(kMonitorQuestion);
  ReadConfiguration();
}

void DirectoryManager::MainCycle() {
  rt::Console& console = rt_.console;
  rt_.trap.MarkStep(kCloseFilesStep);
  rt_.files.CloseAllFiles();
  rt_.trap.MarkStep(kSetDisplayModeStep);
  SetDisplayModeFromSetting();
  if (g_.DisplayMode == 0 || g_.DisplayMode == 9) console.SetColours(7, 1);
  console.ClearScreen();
  NoticeScreens();
  TitleFirstPortion();
  rt_.trap.EndErrorHandling();
  rt_.trap.ArmErrorTarget(kGeneralErrorScreen);
  TitleLastPortion();
  MainMenu();
  Dispatch();
  // Common tail.
  console.ClearScreen();
  GoTo(kMainCycle);
}

void DirectoryManager::SetDisplayModeFromSetting() {
  // The mode number is an integer: the setting is rounded to it, and one beyond the
  // integer range overflows as any such conversion does.
  double mode = std::nearbyint(static_cast<double>(g_.DisplayMode));
  if (!(mode >= -32768 && mode <= 32767)) rt_.trap.Raise(rt::err::Overflow);
  rt_.graphics.SetDisplayMode(static_cast<int>(mode));
}

void DirectoryManager::EndProgram() {
  rt_.files.CloseAllFiles();
  rt_.graphics.GiveDisplayBack();
}

// Helpers shared by every unit.

void DirectoryManager::Line(const rt::Text& text) {
  rt_.console.PrintText(text);
  rt_.console.EndLine();
}

rt::Text DirectoryManager::Ask(const rt::Text& prompt, bool questionMark) {
  rt_.console.PromptLine(prompt, questionMark);
  return rt_.console.ReadTextField();
}

bool DirectoryManager::IsYes(const rt::Text& answer) {
  return rt::TextEquals(answer, "y") || rt::TextEquals(answer, "Y");
}

rt::Text DirectoryManager::Join(std::initializer_list<rt::Text> parts) {
  rt::Text joined;
  for (const rt::Text& part : parts) joined = rt::Concat(rt_, joined, part);
  return joined;
}

rt::Text DirectoryManager::Word(std::initializer_list<rt::Text> parts) {
  const rt::Text word = Join(parts);
  if (word.find(' ') == rt::Text::npos) return word;
  return Join({"\"", word, "\""});
}

void DirectoryManager::BlackBackgroundUnlessMode2() {
  if (g_.DisplayMode != 2) rt_.console.SetColours(7, 0);
}

}  // namespace program
