#pragma once
#include <signal.h>
#include <termios.h>

#include <string>

// What the interpreter's signals do. Ctrl+C only sets a flag: long loops and blocking reads
// look at it and stop. A fatal signal (SIGTERM, SIGHUP, SIGQUIT) puts back what this process
// changed and must not leave behind (the files it writes under temporary names, the
// terminal's modes and a progress line on it, the stages of a running pipeline), then ends us as
// the signal would. What is registered is kept in fixed storage, so the handler neither allocates
// nor locks.
namespace dircmd {

void InstallSignalHandlers();
bool Interrupted();
void ClearInterrupt();

// A file this process writes under a temporary name `name` in the directory `dirFd`,
// registered before it is made: a fatal signal removes it, so an interrupted copy leaves
// nothing behind.
void RegisterTemporary(int dirFd, const std::string& name);
void UnregisterTemporary(int dirFd, const std::string& name);

// While alive, the signals that end us (and Ctrl+C) wait: a step that must not be cut in
// two runs to its end, and the signal is taken after it.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t saved_;
};

// The processes of a running pipeline: a fatal signal that ends us ends them too, so none is
// left reading or writing on its own.
void RegisterChild(int pid);
void ForgetChildren();

// The modes of the terminal `fd` as they were before we changed them; a fatal signal puts
// them back. One terminal at a time.
void RegisterTerminalModes(int fd, const termios& modes);
void UnregisterTerminalModes();
// The same for the output modes a command's lines changed, which the modes above may have
// been read under: they are put back last.
void RegisterOutputModes(int fd, const termios& modes);
void UnregisterOutputModes();

// A progress line shows on the terminal `fd`: a fatal signal erases it, so the screen is
// left with what the work printed.
void RegisterProgressLine(int fd);
void UnregisterProgressLine();

}  // namespace dircmd
