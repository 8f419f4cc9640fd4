#pragma once
#include <cstdint>
#include <initializer_list>

#include "host/video.h"
#include "program/program.h"
#include "runtime/runtime.h"

namespace program {

// The program's places: control goes to them and never comes back.
enum Place : rt::Label {
  kMainCycle = 1,
  kMonitorQuestion = 2,
  kPathErrorScreen = 3,
  kGeneralErrorScreen = 4,
};

// ErrorAddress of every step that can fail, by its position in the program: the start-up
// steps first, then the notices, the menu and the items in the order they stand.
enum Step : uint32_t {
  kCreateConfigStep = 110,
  kStoreMonitorChoiceStep = 120,
  kWriteConfigNumberStep = 130,
  kEndConfigLineStep = 140,
  kCloseFilesStep = 150,
  kSetDisplayModeStep = 160,
  kNoticeAspmsgStep = 210,
  kNoticeWtyStep = 220,
  kNoticeSwrStep = 230,
  kStoreMenuChoiceStep = 310,
  kViewOtherListStep = 410,
  kViewDefaultListStep = 420,
  kCopyStep = 430,
  kMoveCopyStep = 440,
  kMoveDeleteStep = 450,
  kDisplayFileStep = 460,
  kDeleteStep = 470,
  kRemoveListStep = 480,
  kRemoveDirectoryStep = 490,
  kTreeStep = 500,
  kListArchivesStep = 610,
  kMakeDirectoryStep = 620,
};

// The program's own variables, all alive for the whole run.
struct Globals {
  float DisplayMode = 0;
  float MonitorChoice = 0;
  float MenuChoice = 0;
  // The typed answers: S source directory, T target directory, F file name or mask,
  // D directory to view or of the file to show, M mask, R directory to remove, P path to
  // change to, N new directory, A the move's confirmation; and the three questions of item 1.
  rt::Text S, T, F, D, M, R, P, N, A;
  rt::Text HereAnswer, ChangeAnswer, MakeAnswer;
};

// Memory the program needs for its code, data and stack before it will start.
inline constexpr std::size_t kProgramMemoryNeed = 64 * 1024;

class DirectoryManager {
 public:
  explicit DirectoryManager(rt::Runtime& rt) : rt_(rt) {}

  // From the start-up checks to the end of the program.
  RunResult Run();

 private:
  // Main cycle, start-up and end.
  bool StartupChecks();
  void ProgramStart();
  void MainCycle();
  void EndProgram();
  // The result of a run that ended by itself, with its error report, if any.
  RunResult Ended(RunResult result) const;
  // A failed start-up check: its message at the cursor.
  void ShowStartupMessage(const rt::Text& message);

  // Display-mode setting.
  void ReadConfiguration();
  void MonitorQuestion();
  void SetDisplayModeFromSetting();

  // Error screens.
  void PathErrorScreen();
  void GeneralErrorScreen();

  // Key wait and notices.
  void KeyWait();
  void NoticeScreens();
  void ShowNotice(const rt::Text& command, Step step);

  // Menu.
  void MainMenu();
  void Dispatch();

  // Title screen.
  void TitleFirstPortion();
  void TitleLastPortion();

  // Directory operations.
  void MakeOrChangeDirectory();
  void DirectoryRoutine();
  void ChangeDirectoryStep();
  void MakeDirectoryStep();
  void ViewOtherDirectories();
  void ViewDefaultDirectory();
  void RemoveDirectories();
  void ViewTree();

  // File operations.
  void CopyFiles();
  void MoveFiles();
  void DisplayFileContents();
  void DeleteFiles();
  rt::Text CopyLine();    // "COPY " S "\" F " " T, each path a Word
  rt::Text DeleteLine();  // "DEL " S "\" F, the path a Word
  // Whether the last command's interpreter said it failed.
  bool CommandFailed();
  // A failed command's messages kept: `message` on row 22, then the key wait.
  void ShowFailure(const rt::Text& message);

  // Helpers every unit shares.
  [[noreturn]] static void GoTo(rt::Label place);
  void At(int row, int col) { rt_.console.SetCursor(row, col); }
  void Line(const rt::Text& text);  // PrintText, then EndLine
  // A prompted answer: PromptLine, then one text field.
  rt::Text Ask(const rt::Text& prompt, bool questionMark = false);
  static bool IsYes(const rt::Text& answer);
  rt::Text Join(std::initializer_list<rt::Text> parts);
  // A path or mask joined as one word of a command line: in double quotes when it holds a
  // blank, so that the interpreter takes it whole; otherwise exactly as joined.
  rt::Text Word(std::initializer_list<rt::Text> parts);
  // The colours 7 on 0 that most items set, refused in mode 2 and so skipped there.
  void BlackBackgroundUnlessMode2();

  rt::Runtime& rt_;
  Globals g_;
};

}  // namespace program
