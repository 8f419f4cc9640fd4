#pragma once
// What every fuzz target shares: a failed property aborts with its description, so that
// libFuzzer keeps the input that broke it.
#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void Check(bool holds, const char* what) {
  if (holds) return;
  const std::string line = std::string("property broken: ") + what;
  std::fprintf(stderr, "%s\n", line.c_str());
  // Also where the sanitizers report, which stays open when the fuzzer closes stderr.
  __sanitizer_report_error_summary(line.c_str());
  std::abort();
}

}  // namespace fuzz
