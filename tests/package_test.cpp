// The Debian package of this build tree (cpack -G DEB), unpacked into a temporary directory
// with dpkg-deb: what it holds, what it depends on, what lintian says, and that the programs
// run from there with none of the build tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/dirmgr_harness.h"

namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;
using harness::Contains;
using harness::kNotices;
using harness::ReadFile;
using harness::TextWorkspace;

struct Output {
  int status = -1;
  std::string text;  // stdout and stderr together
};

// `command` through the shell: every word in it is a path this test made, without blanks.
Output Shell(const std::string& command) {
  Output out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.text.append(buffer, n);
    const int status = pclose(p);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return out;
}

bool OnPath(const std::string& name) {
  return Shell("command -v " + name).status == 0;
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
      if (!OnPath(tool)) GTEST_SKIP() << "needs " << tool << " (dpkg-dev)";
    }
    // Each test packs on its own, into its own directory, so tests can run side by side.
    const fs::path out = ws_.out() / "package";
    const Output pack =
        Shell("cpack -G DEB --config " BUILD_DIR "/CPackConfig.cmake -B " + out.string());
    ASSERT_EQ(pack.status, 0) << pack.text;
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
    ASSERT_FALSE(deb_.empty()) << pack.text;
    root_ = ws_.out() / "root";
    const Output unpack = Shell("dpkg-deb -x " + deb_.string() + " " + root_.string());
    ASSERT_EQ(unpack.status, 0) << unpack.text;
  }

  std::string Field(const std::string& name) const {
    std::string value = Shell("dpkg-deb -f " + deb_.string() + " " + name).text;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  TextWorkspace ws_;
  fs::path deb_;
  fs::path root_;
};

TEST_F(Package, HoldsTheProgramsTheirPagesAndTheCopyright) {
  for (const char* program : {"dirmgr", "dircmd", "dirmgr-script", "dirmgr-window"}) {
    SCOPED_TRACE(program);
    const fs::path binary = root_ / "usr/bin" / program;
    EXPECT_EQ(access(binary.c_str(), X_OK), 0);
    // Pages compressed, and still the page: gzip's magic, then roff once unpacked.
    const fs::path page = root_ / "usr/share/man/man1" / (std::string(program) + ".1.gz");
    EXPECT_EQ(ReadFile(page).substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(Shell("gzip -dc " + page.string()).text.substr(0, 4), ".TH ");
  }
  EXPECT_FALSE(fs::exists(root_ / "usr/share/man/man1/dirmgr.1")) << "an uncompressed page";
  EXPECT_THAT(ReadFile(root_ / "usr/share/doc/dirmgr/copyright"), HasSubstr("Copyright:"));
  EXPECT_EQ(Field("Package"), "dirmgr");
  // The window's desktop entry and its icons.
  EXPECT_TRUE(fs::exists(root_ / "usr/share/applications/dirmgr-window.desktop"));
  for (const char* size : {"48x48", "128x128", "256x256"}) {
    EXPECT_TRUE(fs::exists(root_ / "usr/share/icons/hicolor" / size / "apps/dirmgr-window.png"))
        << size;
  }

  // The libraries the binaries link, as dpkg-shlibdeps found them, with their versions.
  const std::string depends = Field("Depends");
  for (const char* library :
       {"libc6 (>= ", "libpng16-16 (>= ", "libstdc++6 (>= ", "libsdl2-2.0-0 (>= "}) {
    EXPECT_THAT(depends, HasSubstr(library)) << library << " not in: " << depends;
  }

  if (!OnPath("lintian")) GTEST_SKIP() << "needs lintian for the rest";
  // lintian leaves a file of its own in TMPDIR: give it the workspace, which goes with the test.
  const fs::path lintianTmp = ws_.out() / "lintian-tmp";
  fs::create_directories(lintianTmp);
  const Output lint = Shell("TMPDIR=" + lintianTmp.string() + " lintian " + deb_.string());
  std::vector<std::string> errors;
  for (const std::string& line : harness::SplitLines(lint.text)) {
    if (line.rfind("E: ", 0) == 0) errors.push_back(line);
  }
  EXPECT_TRUE(errors.empty()) << lint.text;
}

TEST_F(Package, ItsProgramsRunFromWhereItWasUnpacked) {
  const fs::path bin = root_ / "usr/bin";
  // No build directory on PATH: only the unpacked programs and the system's.
  const std::string env = "env PATH=" + bin.string() + ":/usr/bin:/bin ";
  for (const char* program : {"dirmgr", "dircmd", "dirmgr-script", "dirmgr-window"}) {
    const Output version = Shell(env + (bin / program).string() + " --version");
    EXPECT_EQ(version.status, 0) << program << ": " << version.text;
    // dircmd ends its lines as DOS does, with CR LF.
    EXPECT_EQ(version.text.substr(0, version.text.find_first_of("\r\n")),
              std::string(program) + " " DIRMGR_VERSION);
  }

  // The packaged dirmgr-script hands the default directory's listing to the packaged dircmd.
  ws_.Write("PACKED.TXT", "x");
  const auto run = harness::RunScript(ws_, kNotices + "3\n{SNAP list}",
                                      harness::ScriptOptions{}
                                          .WithProgram((bin / "dirmgr-script").string())
                                          .WithComspec((bin / "dircmd").string()));
  ASSERT_EQ(run.status, 0) << run.err;
  const harness::Screen list = run.Snap("list");
  EXPECT_TRUE(Contains(list, "PACKED.TXT")) << harness::Dump(list);
}

}  // namespace
