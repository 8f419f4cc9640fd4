// The display mode remembered in CONFIG.DTA, and the question that sets it.
#include "program/manager.h"

namespace program {

namespace {
constexpr int kConfigFile = 20;
const rt::Text kConfigName = "CONFIG.DTA";
}  // namespace

void DirectoryManager::ReadConfiguration() {
  rt_.files.OpenFile("I", kConfigFile, kConfigName);
  g_.DisplayMode = rt::StoreSingle(rt_, rt_.files.ReadNumber(kConfigFile));
  rt_.trap.RaisePendingArithmetic();
  // The file stays open on this road; the main cycle closes it.
  if (g_.DisplayMode == 2 || g_.DisplayMode == 9 || g_.DisplayMode == 0) GoTo(kMainCycle);
  rt_.files.CloseAllFiles();
  GoTo(kMonitorQuestion);
}

void DirectoryManager::MonitorQuestion() {
  rt::Console& console = rt_.console;
  console.ClearScreen();
  rt_.files.CloseAllFiles();
  // Emptied before the user answers: stopped now, the next start asks again.
  rt_.trap.MarkStep(kCreateConfigStep);
  rt_.files.OpenFile("O", kConfigFile, kConfigName);
  console.ClearScreen();
  At(7, 4);
  Line("SINCE THIS VERSION WAS WRITTEN IN HIGH REOLUTION ON AN EGA MONITOR,");
  Line("IT WILL HAVE TO BE RUN IN HIGH RES IN BLACK AND WHITE, IF YOU HAVE");
  Line("A CGA MONITOR.");
  At(10, 10);
  Line("DO YOU HAVE 1. CGA, 2. EGA OR 3 VGA?");
  At(11, 10);
  rt_.trap.MarkStep(kStoreMonitorChoiceStep);
  console.PromptLine("SELECT 1, 2 OR 3: ");
  g_.MonitorChoice = rt::StoreSingle(rt_, console.ReadNumberField());
  rt_.trap.RaisePendingArithmetic();
  if (g_.MonitorChoice > 3 || g_.MonitorChoice == 0) GoTo(kMonitorQuestion);
  // Three separate tests: an answer that matches none keeps the mode as it was.
  if (g_.MonitorChoice == 1) g_.DisplayMode = 2;
  if (g_.MonitorChoice == 2) g_.DisplayMode = 9;
  if (g_.MonitorChoice == 3) g_.DisplayMode = 0;
  rt_.trap.MarkStep(kWriteConfigNumberStep);
  rt_.files.WriteNumber(kConfigFile, g_.DisplayMode);
  rt_.trap.MarkStep(kEndConfigLineStep);
  rt_.files.EndRecord(kConfigFile);
  GoTo(kMainCycle);
}

}  // namespace program
