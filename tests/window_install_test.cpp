// cmake --install puts dirmgr-window on PATH with its manual page, a desktop entry that
// desktop-file-validate accepts and icons drawn from the mode-9 title.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "frontends/headless/screen.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::pair<int, std::string> Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto [status, out] =
        Shell("cmake --install " + std::string(BUILD_DIR) + " --prefix " + prefix_.string());
    ASSERT_EQ(status, 0) << out;
  }
  testsupport::TempDir tmp_{"dirmgr-install"};
  const fs::path& prefix_ = tmp_.path();
};

TEST_F(Installed, ProgramManualPageDesktopEntryAndIcons) {
  const fs::path program = prefix_ / "bin" / "dirmgr-window";
  ASSERT_EQ(access(program.c_str(), X_OK), 0);
  // Installed beside it, the interpreter it names when COMSPEC is unset.
  EXPECT_EQ(access((prefix_ / "bin" / "dircmd").c_str(), X_OK), 0);

  const fs::path entry = prefix_ / "share" / "applications" / "dirmgr-window.desktop";
  ASSERT_TRUE(fs::exists(entry));
  const auto [status, out] = Shell("desktop-file-validate " + entry.string());
  EXPECT_EQ(status, 0) << out;  // 127 without desktop-file-utils, which setup installs
  EXPECT_EQ(out, "");           // no warnings or hints either

  for (int size : {48, 128, 256}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const fs::path icon =
        prefix_ / "share" / "icons" / "hicolor" / dir / "apps" / "dirmgr-window.png";
    std::optional<host::Image> image = host::ReadPng(icon.string());
    ASSERT_TRUE(image) << icon;
    EXPECT_EQ(image->width, size);
    EXPECT_EQ(image->height, size);
    // The white mountain on the title's blue.
    std::set<std::tuple<int, int, int>> colours;
    for (host::Rgb p : image->pixels) colours.insert({p.r, p.g, p.b});
    EXPECT_TRUE(colours.count({255, 255, 255})) << icon;
    EXPECT_TRUE(colours.count({0, 0, 0xAA})) << icon;
  }
}

TEST_F(Installed, ManualPageSaysWhatEachOptionDoes) {
  const fs::path page = prefix_ / "share" / "man" / "man1" / "dirmgr-window.1.gz";
  ASSERT_TRUE(fs::exists(page));
  const auto [status, text] =
      Shell("gzip -dc " + page.string() + " | groff -man -Tutf8 -ww -P-cbou");
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(text.find("warning"), std::string::npos) << text;
  // Every option the program's help names has its own entry in the page.
  const auto [helpStatus, help] = Shell((prefix_ / "bin" / "dirmgr-window").string() + " --help");
  ASSERT_EQ(helpStatus, 0);
  const std::regex option("--[a-z]+");
  int options = 0;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it, ++options) {
    // groff shows the hyphens of an option as the minus sign or as hyphens.
    const std::string name = it->str().substr(2);
    EXPECT_TRUE(text.find("--" + name) != std::string::npos ||
                text.find("\u2212\u2212" + name) != std::string::npos)
        << name;
  }
  EXPECT_GE(options, 4);
}

}  // namespace
