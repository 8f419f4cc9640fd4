/*
 * Records errors and turns them into jumps: Raise stores what failed and where, then throws to the
 * armed target or, through ErrorReport, to the program's end. A handler counts as active until
 * ResumeAt or EndErrorHandling clears the flag.
 */
#include "runtime/errortrap.h"

#include "runtime/doserrors.h"
#include "runtime/numbers.h"
#include "runtime/runtime.h"

namespace rt {

void ErrorTrap::ResumeAt(Label target) {
  if (!handlingActive_) Raise(err::NoResume);
  handlingActive_ = false;
  errorNumber_ = 0;
  throw PlaceJump{target};
}

void ErrorTrap::EndErrorHandling() {
  if (!handlingActive_) return;
  handlingActive_ = false;
  errorNumber_ = 0;
}

void ErrorTrap::Raise(host::DosError error) {
  Raise(ErrorNumberFor(error), MeaningOf(error));
}

void ErrorTrap::Raise(int number, std::string_view reason) {
  // Copied now because unwinding destroys the Concerning object, which puts the previous subject
  // back.
  errorSubject_ = subject_;
  errorReason_ = reason.empty() ? MeaningOf(number) : reason;
  // The failing step is abandoned, so it never reaches the end where its arithmetic error
  // would be raised; left pending, it would fail the first step of the handler instead.
  pendingArithmetic_ = 0;
  errorNumber_ = number;
  errorAddress_ = currentStep_;
  // An error inside a handler is reported instead of re-entering that handler. ErrorReport throws,
  // so the lines below run only for an armed target.
  if (handlingActive_ || armed_ == kNoLabel) ErrorReport();
  handlingActive_ = true;
  throw PlaceJump{armed_};
}

void ErrorTrap::SetPendingArithmetic(int number) {
  // The first arithmetic error of a step wins; later ones are dropped.
  if (pendingArithmetic_ == 0) pendingArithmetic_ = number;
}

void ErrorTrap::RaisePendingArithmetic() {
  if (pendingArithmetic_ == 0) return;
  int number = pendingArithmetic_;
  pendingArithmetic_ = 0;
  Raise(number);
}

std::string ErrorTrap::ReportInWords() const {
  if (lastReport_.empty()) return {};
  if (errorSubject_.empty()) return errorReason_;
  return "cannot " + errorSubject_ + ": " + errorReason_;
}

void ErrorTrap::ErrorReport() {
  Console& console = rt_.console;
  console.UseDefaultColours();
  console.NewLine();
  lastReport_ = "Error" + FormatNumber(errorNumber_) + " at pgm-ctr:" + FormatNumber(errorAddress_);
  for (char c : lastReport_) console.WriteCharacter(static_cast<uint8_t>(c));
  handlingActive_ = false;
  throw PlaceJump{kEndProgram};
}

}  // namespace rt
