#pragma once
// A gMock matcher for a screen (one string a row) that prints the whole screen when it fails.
#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace testsupport {

// The rows framed by bars, so trailing blanks show.
inline std::string ScreenDump(const std::vector<std::string>& screen) {
  std::string out = "\n";
  for (const std::string& line : screen) out += "|" + line + "|\n";
  return out;
}

// Some row of the screen holds `text`.
MATCHER_P(ScreenHas, text, "a screen showing \"" + std::string(text) + "\"") {
  for (const std::string& line : arg) {
    if (line.find(text) != std::string::npos) return true;
  }
  *result_listener << "the screen is" << ScreenDump(arg);
  return false;
}

}  // namespace testsupport
