#pragma once
#include <string_view>

namespace dircmd {

// Carries out one command line; returns its exit status (0 when every part succeeded).
int RunLine(std::string_view line);

}  // namespace dircmd
