// Reading CONFIG.DTA as the program does at start, through the runtime's file services on a
// headless machine: the display setting is the first number, stored in single precision;
// the rest of the file is read number by number up to the end of its data. Any file gives
// numbers and then error 62, and the same numbers when the file starts with blanks that move
// every 128-byte read to another place in the text. Then the program itself starts with the
// file: a setting of 0, 2 or 9 is taken as it stands and the file kept; anything else (no
// number, another one, an overflow) asks for the monitor, and the answer is written back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless/headless.h"
#include "fuzz/check.h"
#include "fuzz/scratch_dir.h"
#include "program/program.h"
#include "runtime/runtime.h"

using fuzz::Check;

namespace {

constexpr int kConfigFile = 20;
constexpr std::size_t kMostReads = 5000;
constexpr std::size_t kLongestStarted = 32;

// A failure here is the harness's own, not the program's: its cause goes with it.
void CheckScratch(bool holds, const char* what) {
  if (!holds) std::fprintf(stderr, "dirmgr-fuzz: %s: %s\n", what, std::strerror(errno));
  Check(holds, what);
}

void WriteConfig(std::string_view bytes) {
  const int fd = open("CONFIG.DTA", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  CheckScratch(fd >= 0, "CONFIG.DTA can be written");
  CheckScratch(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
               "CONFIG.DTA is written whole");
  close(fd);
}

// The numbers read, and whether the display setting overflowed.
struct Reading {
  std::vector<double> values;
  bool settingOverflowed = false;
  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading ReadConfig(std::string_view bytes) {
  WriteConfig(bytes);
  host::HeadlessMachine pc;
  rt::Runtime rt(pc.machine());
  constexpr rt::Label kTarget = 1;
  rt.trap.ArmErrorTarget(kTarget);
  Reading reading;
  int error = 0;
  try {
    rt.files.OpenFile("I", kConfigFile, "CONFIG.DTA");
    try {
      const float setting = rt::StoreSingle(rt, rt.files.ReadNumber(kConfigFile));
      reading.values.push_back(setting);
      rt.trap.RaisePendingArithmetic();
    } catch (const rt::PlaceJump&) {
      if (rt.trap.ErrorNumber() != rt::err::Overflow) throw;
      reading.settingOverflowed = true;
      rt.trap.EndErrorHandling();
    }
    while (reading.values.size() < kMostReads) {
      reading.values.push_back(rt.files.ReadNumber(kConfigFile));
    }
  } catch (const rt::PlaceJump& jump) {
    Check(jump.target == kTarget, "an error goes to the armed target");
    error = rt.trap.ErrorNumber();
    rt.trap.EndErrorHandling();
  }
  Check(error == rt::err::InputPastEnd || reading.values.size() == kMostReads,
        "a regular file is read up to the end of its data, then error 62");
  for (double value : reading.values) Check(!std::isnan(value), "no number is NaN");
  try {
    rt.files.CloseAllFiles();
  } catch (const rt::PlaceJump&) {
    Check(false, "closing a file read to its end succeeds");
  }
  return reading;
}

std::string ReadBack() {
  std::string bytes;
  const int fd = open("CONFIG.DTA", O_RDONLY | O_CLOEXEC);
  CheckScratch(fd >= 0, "CONFIG.DTA can be read back");
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// The program with this CONFIG.DTA. A file it takes leads to the first notice with no key
// typed: there the run stops. Any other leads to the question, which is answered "3" (text
// mode); the run stops at the notice after it.
void StartProgram(std::string_view bytes, const Reading& reading) {
  const bool takes = !reading.settingOverflowed && !reading.values.empty() &&
                     (reading.values[0] == 0 || reading.values[0] == 2 || reading.values[0] == 9);
  WriteConfig(bytes);
  host::HeadlessMachine pc;
  if (!takes) pc.type("3\r");
  const program::RunResult result = program::RunDirectoryManager(pc.machine());
  Check(result.halted && result.errorReport.empty(),
        "no CONFIG.DTA ends the program or makes it report an error");
  Check(pc.keyboard.take() == std::nullopt, "the answer is read when the question comes");
  if (takes) {
    Check(ReadBack() == bytes, "a setting of 0, 2 or 9 keeps the file as it is");
    Check(pc.video.mode() == static_cast<int>(reading.values[0]), "the setting is the mode");
  } else {
    const Reading answered = ReadConfig(ReadBack());
    Check(answered.values.size() == 1 && answered.values[0] == 0 && !answered.settingOverflowed,
          "any other file asks, and the answer is written");
    Check(pc.video.mode() == 0, "the answer is the mode");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    fuzz::ScratchDir();
    // The notices are commands: one that does nothing, at once.
    setenv("COMSPEC", "/bin/true", 1);
    return true;
  }();
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Reading plain = ReadConfig(bytes);
  const std::size_t blanks = size * 37 % 127 + 1;
  const Reading shifted = ReadConfig(std::string(blanks, ' ') + std::string(bytes));
  Check(shifted == plain, "leading blanks change nothing that is read");
  // The program starts its notices as commands, a process each: only short files, which are
  // enough for what the first number decides, keep the reading fast for the rest.
  if (size <= kLongestStarted) StartProgram(bytes, plain);
  return 0;
}
