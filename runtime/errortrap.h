#pragma once
#include <cstdint>
#include <string>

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

  [[noreturn]] void Raise(int number);
  // Arithmetic errors wait for the end of their step.
  void SetPendingArithmetic(int number);
  void RaisePendingArithmetic();  // at the end of a step: raises the pending error, if any

  int ErrorNumber() const { return errorNumber_; }
  uint32_t ErrorAddress() const { return errorAddress_; }
  bool ErrorHandlingActive() const { return handlingActive_; }
  Label ArmedTarget() const { return armed_; }
  // The last error report shown, for front-ends that keep it visible after the screen goes.
  const std::string& LastReport() const { return lastReport_; }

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
};

}  // namespace rt
