#pragma once
// A fresh directory for one test's files, gone with everything in it when the test ends.
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  // Made under the system's temporary directory as <prefix>-XXXXXX; throws when it cannot be.
  explicit TempDir(const std::string& prefix = "dirmgr-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` inside the directory, as a string for the APIs that take one.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
