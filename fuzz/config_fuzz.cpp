// Reading CONFIG.DTA as the program does at start, through the runtime's file services on a
// headless machine: the display setting is the first number, stored in single precision;
// the rest of the file is read number by number up to the end of its data. Any file gives
// numbers and then error 62, and the same numbers when the file starts with blanks that move
// every 128-byte read to another place in the text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/scratch_dir.h"
#include "host/headless/headless.h"
#include "runtime/runtime.h"

using fuzz::Check;

namespace {

constexpr int kConfigFile = 20;
constexpr std::size_t kMostReads = 5000;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::ScratchDir();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Reading plain = ReadConfig(bytes);
  const std::size_t blanks = size * 37 % 127 + 1;
  const Reading shifted = ReadConfig(std::string(blanks, ' ') + std::string(bytes));
  Check(shifted == plain, "leading blanks change nothing that is read");
  return 0;
}
