#pragma once
// Whole files in and out, for setting up and checking what a test's program did on disk.
#include <filesystem>
#include <string>

namespace testsupport {

// Writes `bytes` as the whole of `path`, made or emptied first; throws when that fails.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The whole of `path`, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
