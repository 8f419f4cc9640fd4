#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "host/dos.h"
#include "runtime/places.h"

namespace rt {

class Runtime;

// Error numbers the runtime raises by name.
namespace err {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int DivisionByZero = 11;
inline constexpr int StringSpaceExhausted = 14;
inline constexpr int StringTooLong = 15;
inline constexpr int NoResume = 20;
inline constexpr int BadFileMode = 54;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int FileNotFound = 53;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
inline constexpr int BadFileName = 64;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
}  // namespace err

// The error-trap state and its operations. Raising an error never returns: it goes to the
// armed target, or reports the error and ends the program.
class ErrorTrap {
 public:
  explicit ErrorTrap(Runtime& rt) : rt_(rt) {}

  void ArmErrorTarget(Label target) { armed_ = target; }
  [[noreturn]] void ResumeAt(Label target);
  // Ends the handling of an error as ResumeAt does, without going anywhere.
  void EndErrorHandling();

  // The program marks each step that can fail before running it; a failure reports it.
  void MarkStep(uint32_t address) { currentStep_ = address; }

  // `reason` says in words why, where the error's number alone would not.
  [[noreturn]] void Raise(int number, std::string_view reason = {});
  // A failure of the operating system: numbered by its tables, told in their words.
  [[noreturn]] void Raise(host::DosError error);

  // What the operation under way works on, in words ("write CONFIG.DTA in /srv/ro"), while
  // the object lives: an error raised meanwhile keeps it for the words after its report.
  class Concerning {
   public:
    Concerning(ErrorTrap& trap, std::string subject)
        : trap_(trap), previous_(std::exchange(trap.subject_, std::move(subject))) {}
    ~Concerning() { trap_.subject_ = std::move(previous_); }
    Concerning(const Concerning&) = delete;
    Concerning& operator=(const Concerning&) = delete;

   private:
    ErrorTrap& trap_;
    std::string previous_;
  };
  // Arithmetic errors wait for the end of their step.
  void SetPendingArithmetic(int number);
  void RaisePendingArithmetic();  // at the end of a step: raises the pending error, if any

  int ErrorNumber() const { return errorNumber_; }
  uint32_t ErrorAddress() const { return errorAddress_; }
  bool ErrorHandlingActive() const { return handlingActive_; }
  Label ArmedTarget() const { return armed_; }
  // The last error report shown, for front-ends that keep it visible after the screen goes.
  const std::string& LastReport() const { return lastReport_; }
  // The last error report in words, for a user who did not see the screen: "cannot write
  // CONFIG.DTA in /srv/ro: access denied", or the reason alone when the failing operation
  // worked on nothing it could name. Empty without a report.
  std::string ReportInWords() const;

 private:
  // "Error n at pgm-ctr: a" on a new line, then the end of the program.
  [[noreturn]] void ErrorReport();

  Runtime& rt_;
  Label armed_ = kNoLabel;
  bool handlingActive_ = false;
  int errorNumber_ = 0;
  uint32_t errorAddress_ = 0;
  uint32_t currentStep_ = 0;
  int pendingArithmetic_ = 0;
  std::string lastReport_;
  std::string subject_;       // of the operation under way
  std::string errorSubject_;  // ... when the last error was raised
  std::string errorReason_;
};

}  // namespace rt
