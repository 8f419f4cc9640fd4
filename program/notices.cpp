// The key wait and the three notice screens of every pass.
#include "program/manager.h"

namespace program {

void DirectoryManager::KeyWait() {
  At(23, 20);
  Line("=---> Press any key when ready <---=");
  // A busy poll; an empty poll blocks briefly inside the console, so no CPU is burnt.
  while (rt::TextEquals(rt_.console.PollKey(), "")) {
  }
}

void DirectoryManager::NoticeScreens() {
  ShowNotice("TYPE ASPMSG.HLP", kNoticeAspmsgStep);
  ShowNotice("TYPE WTY.HLP", kNoticeWtyStep);
  ShowNotice("TYPE SWR.HLP", kNoticeSwrStep);
}

void DirectoryManager::ShowNotice(const rt::Text& command, Step step) {
  rt_.trap.MarkStep(step);
  rt_.commands.RunCommand(command);
  KeyWait();
  rt_.console.ClearScreen();
}

}  // namespace program
