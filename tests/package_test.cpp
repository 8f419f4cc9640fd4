// The Debian packages of this build tree (cpack -G DEB), unpacked into a temporary directory
// with dpkg-deb: what each holds, what it depends on, what lintian says, the version they
// and their programs carry, and that the programs run from there with none of the build
// tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dirmgr_version.h"
#include "tests/support/dirmgr_harness.h"
#include "tests/support/tmux.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

namespace fs = std::filesystem;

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

std::string Chomped(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

const char* const kPackages[] = {"dirmgr", "dirmgr-window"};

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
      if (entry.path().extension() != ".deb") continue;
      const std::string name = entry.path().filename().string();
      debs_[name.substr(0, name.find('_'))] = entry.path();
    }
    // Both unpacked into one tree, as they are installed together.
    root_ = ws_.out() / "root";
    for (const char* package : kPackages) {
      ASSERT_TRUE(debs_.count(package)) << package << " not made: " << pack.text;
      const Output unpack = Shell("dpkg-deb -x " + debs_[package].string() + " " + root_.string());
      ASSERT_EQ(unpack.status, 0) << unpack.text;
    }
  }

  std::string Field(const std::string& package, const std::string& name) {
    return Chomped(Shell("dpkg-deb -f " + debs_[package].string() + " " + name).text);
  }
  // The paths a package holds, as /usr/...
  std::vector<std::string> Holds(const std::string& package) {
    std::vector<std::string> paths;
    const Output list = Shell("dpkg-deb --fsys-tarfile " + debs_[package].string() + " | tar -t");
    for (const std::string& line : testsupport::SplitLines(list.text)) {
      if (line.starts_with("./") && line.back() != '/') paths.push_back(line.substr(1));
    }
    return paths;
  }

  TextWorkspace ws_;
  std::map<std::string, fs::path> debs_;
  fs::path root_;
};

TEST_F(Package, EachHoldsItsOwnFilesAndDependsOnWhatItUses) {
  struct Holding {
    std::string package;
    std::vector<std::string> programs;
    std::vector<std::string> files;
  };
  const std::vector<Holding> holdings = {
      {"dirmgr",
       {"dirmgr", "dircmd", "dirmgr-script"},
       {"/usr/share/dirmgr/ASPMSG.HLP", "/usr/share/dirmgr/WTY.HLP", "/usr/share/dirmgr/SWR.HLP",
        "/usr/share/doc/dirmgr/copyright", "/usr/share/doc/dirmgr/changelog.gz"}},
      {"dirmgr-window",
       {"dirmgr-window"},
       {"/usr/share/applications/dirmgr-window.desktop",
        "/usr/share/icons/hicolor/48x48/apps/dirmgr-window.png",
        "/usr/share/icons/hicolor/128x128/apps/dirmgr-window.png",
        "/usr/share/icons/hicolor/256x256/apps/dirmgr-window.png",
        "/usr/share/doc/dirmgr-window/copyright", "/usr/share/doc/dirmgr-window/changelog.gz"}},
  };
  for (const Holding& h : holdings) {
    SCOPED_TRACE(h.package);
    EXPECT_EQ(Field(h.package, "Package"), h.package);
    std::vector<std::string> expected = h.files;
    for (const std::string& program : h.programs) {
      expected.push_back("/usr/bin/" + program);
      expected.push_back("/usr/share/man/man1/" + program + ".1.gz");
      // Pages compressed, and still the page: gzip's magic, then roff once unpacked.
      const fs::path page = root_ / ("usr/share/man/man1/" + program + ".1.gz");
      EXPECT_EQ(ReadFile(page).substr(0, 2), "\x1f\x8b");
      EXPECT_EQ(Shell("gzip -dc " + page.string()).text.substr(0, 4), ".TH ");
    }
    std::vector<std::string> held = Holds(h.package);
    std::sort(expected.begin(), expected.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected);  // nothing missing, nothing of the other package
    EXPECT_THAT(ReadFile(root_ / ("usr/share/doc/" + h.package + "/copyright")),
                HasSubstr("Copyright:"));
  }
  // The notices as the demo has them.
  EXPECT_EQ(ReadFile(root_ / "usr/share/dirmgr/ASPMSG.HLP"),
            ReadFile(fs::path(SOURCE_DIR) / "demo/ASPMSG.HLP"));

  // The libraries the binaries link, as dpkg-shlibdeps found them, with their versions; the
  // terminal's package needs no SDL, the window's needs it and its own dirmgr.
  const std::string terminal = Field("dirmgr", "Depends");
  for (const char* library : {"libc6 (>= ", "libpng16-16 (>= ", "libstdc++6 (>= "}) {
    EXPECT_THAT(terminal, HasSubstr(library));
  }
  EXPECT_THAT(terminal, Not(HasSubstr("sdl")));
  const std::string window = Field("dirmgr-window", "Depends");
  EXPECT_THAT(window, HasSubstr("libsdl2-2.0-0 (>= "));
  EXPECT_THAT(window, HasSubstr("dirmgr (= " DIRMGR_VERSION ")"));
}

// The pages as packed: mandoc finds nothing to warn of (dates it can read, among others),
// and each names the other programs.
TEST_F(Package, ManualPagesLintCleanAndNameEachOther) {
  if (!OnPath("mandoc")) GTEST_SKIP() << "needs mandoc";
  const std::vector<std::string> programs = {"dirmgr", "dircmd", "dirmgr-script", "dirmgr-window"};
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    const fs::path page = root_ / ("usr/share/man/man1/" + program + ".1.gz");
    const Output lint = Shell("gzip -dc " + page.string() + " | mandoc -T lint -W warning");
    EXPECT_EQ(lint.text, "");
    const std::string text = Shell("gzip -dc " + page.string()).text;
    const std::string seeAlso = text.substr(text.find(".SH SEE ALSO"));
    for (const std::string& other : programs) {
      if (other != program) {
        EXPECT_THAT(seeAlso, HasSubstr(".BR " + other + " (1)"));
      }
    }
  }
}

TEST_F(Package, LintianFindsNoErrorOrWarningEvenPedantic) {
  if (!OnPath("lintian")) GTEST_SKIP() << "needs lintian";
  // lintian leaves a file of its own in TMPDIR: give it the workspace, which goes with the test.
  const fs::path lintianTmp = ws_.out() / "lintian-tmp";
  fs::create_directories(lintianTmp);
  for (const char* package : kPackages) {
    const Output lint =
        Shell("TMPDIR=" + lintianTmp.string() + " lintian --pedantic " + debs_[package].string());
    std::vector<std::string> findings;
    for (const std::string& line : testsupport::SplitLines(lint.text)) {
      if (line.starts_with("E: ") || line.starts_with("W: ")) findings.push_back(line);
    }
    EXPECT_TRUE(findings.empty()) << package << ":\n" << lint.text;
  }
}

// One version in the packages, their changelogs and every program; newer than the last one
// released, and newer with every commit.
TEST_F(Package, CarriesOneVersionThatOrdersAfterTheLast) {
  const std::string version = DIRMGR_VERSION;
  for (const char* package : kPackages) {
    EXPECT_EQ(Field(package, "Version"), version) << package;
    const std::string changelog =
        Shell("gzip -dc " + (root_ / "usr/share/doc" / package / "changelog.gz").string()).text;
    EXPECT_TRUE(changelog.starts_with("dirmgr (" + version + ") ")) << changelog;
  }
  const fs::path bin = root_ / "usr/bin";
  for (const char* program : {"dirmgr", "dircmd", "dirmgr-script", "dirmgr-window"}) {
    const Output out = Shell((bin / program).string() + " --version");
    EXPECT_EQ(out.status, 0) << program << ": " << out.text;
    EXPECT_EQ(Chomped(out.text), std::string(program) + " " + version);
  }
  const Output ver = Shell((bin / "dircmd").string() + " /C VER");
  EXPECT_THAT(ver.text, HasSubstr("dircmd version " + version + "\n"));

  ASSERT_EQ(Shell("dpkg --compare-versions " + version + " gt 0.1").status, 0) << version;
  // In a git checkout, the suffix is the time of the commit built (HEAD, or one before it
  // when commits came after the build), so the next commit's build is newer.
  const Output dates = Shell("cd " SOURCE_DIR
                             " && TZ=UTC git log -50 --format=%cd "
                             "--date=format-local:%Y%m%d.%H%M%S");
  if (dates.status != 0) GTEST_SKIP() << "not a git checkout: " << dates.text;
  const std::size_t plus = version.find("+git");
  ASSERT_NE(plus, std::string::npos) << version;
  EXPECT_THAT(testsupport::SplitLines(dates.text), ::testing::Contains(version.substr(plus + 4)));
}

// Installed over the single package of 0.1, which held the window too, as apt installs them
// (dpkg with --auto-deconfigure): the window's files move to their own package. dpkg works
// on a root of its own; the libraries are not there, so dependencies are not checked.
TEST_F(Package, InstallOverTheSinglePackageOfTheLastVersion) {
  const fs::path old = ws_.out() / "old";
  fs::create_directories(old / "DEBIAN");
  fs::create_directories(old / "usr/bin");
  testsupport::WriteFile(old / "DEBIAN/control",
                         "Package: dirmgr\nVersion: 0.1\nArchitecture: all\n"
                         "Maintainer: dirmgr maintainers <m@example.org>\nDescription: old\n");
  for (const char* program : {"dirmgr", "dirmgr-window"}) {
    testsupport::WriteFile(old / "usr/bin" / program, "#!/bin/sh\n");
  }
  const fs::path oldDeb = ws_.out() / "old.deb";
  ASSERT_EQ(Shell("dpkg-deb --root-owner-group -b " + old.string() + " " + oldDeb.string()).status,
            0);
  const fs::path system = ws_.out() / "system";
  fs::create_directories(system / "var/lib/dpkg/info");
  fs::create_directories(system / "var/lib/dpkg/updates");
  testsupport::WriteFile(system / "var/lib/dpkg/status", "");
  const std::string dpkg = "dpkg --root=" + system.string() +
                           " --force-not-root --force-script-chrootless --force-depends "
                           "--auto-deconfigure -i ";
  const Output first = Shell(dpkg + oldDeb.string());
  ASSERT_EQ(first.status, 0) << first.text;
  const Output upgrade =
      Shell(dpkg + debs_["dirmgr"].string() + " " + debs_["dirmgr-window"].string());
  EXPECT_EQ(upgrade.status, 0) << upgrade.text;
  const Output listed = Shell("dpkg-query --admindir=" + (system / "var/lib/dpkg").string() +
                              " -W -f '${Package} ${Version} ${Status}\n'");
  EXPECT_EQ(listed.text, "dirmgr " DIRMGR_VERSION
                         " install ok installed\n"
                         "dirmgr-window " DIRMGR_VERSION " install ok installed\n");
  EXPECT_EQ(ReadFile(system / "usr/bin/dirmgr-window"), ReadFile(root_ / "usr/bin/dirmgr-window"));
}

TEST_F(Package, ItsProgramsRunFromWhereItWasUnpacked) {
  const fs::path bin = root_ / "usr/bin";
  // The packaged dirmgr-script hands the default directory's listing to the packaged dircmd,
  // which it names itself: COMSPEC is unset.
  ws_.Write("PACKED.TXT", "x");
  const auto run = testsupport::RunScript(ws_, kNotices + "3\n{SNAP list}",
                                          testsupport::ScriptOptions{}
                                              .WithProgram((bin / "dirmgr-script").string())
                                              .WithComspec(std::nullopt));
  ASSERT_EQ(run.status, 0) << run.err;
  const testsupport::Screen list = run.Snap("list");
  EXPECT_THAT(list, ScreenHas("PACKED.TXT"));
}

// dirmgr --home, as a new user starts it: a home with nothing in it, no COMSPEC, and the
// unpacked programs only. Its folder is made with the shipped notices, which it shows, and
// its CONFIG.DTA is kept there, not where it was started.
TEST_F(Package, HomeStartsInTheUsersOwnFolderWithTheShippedNotices) {
  if (!OnPath("tmux")) GTEST_SKIP() << "needs tmux";
  const fs::path home = ws_.out() / "home";
  const fs::path started = ws_.out() / "started";
  fs::create_directories(home);
  fs::create_directories(started);
  testsupport::Tmux tmux(started);
  tmux.line("HOME=" + Quote(home.string()) + " PATH=/usr/bin:/bin " +
            Quote((root_ / "usr/bin/dirmgr").string()) + " --home; echo EXIT=$?");
  ASSERT_TRUE(tmux.waitForText("SELECT 1, 2 OR 3:")) << tmux.dump();
  tmux.line("3");
  for (const char* notice : {"DIRECTORY MANAGER  -  SHAREWARE", "NO WARRANTY", "REGISTRATION"}) {
    ASSERT_TRUE(tmux.waitForText(notice)) << notice << "\n" << tmux.dump();
    ASSERT_TRUE(tmux.waitForText("Press any key when ready")) << tmux.dump();
    EXPECT_THAT(tmux.screen(), Not(ScreenHas("File not found")));
    tmux.type("x");
    ASSERT_TRUE(tmux.waitFor([&](const auto& s) { return !Contains(s, notice); })) << notice;
  }
  ASSERT_TRUE(tmux.waitForText("SELECT 1 THROUGH 10")) << tmux.dump();
  tmux.line("10");
  ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.dump();

  const fs::path folder = home / ".local/share/dirmgr";
  EXPECT_EQ(ReadFile(folder / "CONFIG.DTA"), "0\r\n");
  for (const char* notice : {"ASPMSG.HLP", "WTY.HLP", "SWR.HLP"}) {
    EXPECT_EQ(ReadFile(folder / notice), ReadFile(root_ / "usr/share/dirmgr" / notice));
  }
  EXPECT_TRUE(fs::is_empty(started));
}

// A notice the user changed stays theirs; one that is missing comes back. XDG_DATA_HOME
// names where the folder is.
TEST_F(Package, HomeKeepsTheUsersOwnNotices) {
  if (!OnPath("tmux")) GTEST_SKIP() << "needs tmux";
  const fs::path data = ws_.out() / "data";
  const fs::path folder = data / "dirmgr";
  fs::create_directories(folder);
  testsupport::WriteFile(folder / "ASPMSG.HLP", "MY OWN FIRST NOTICE\r\n");
  testsupport::WriteFile(folder / "CONFIG.DTA", "0\r\n");
  testsupport::Tmux tmux(ws_.out());
  tmux.line("XDG_DATA_HOME=" + Quote(data.string()) + " PATH=/usr/bin:/bin " +
            Quote((root_ / "usr/bin/dirmgr").string()) + " --home; echo EXIT=$?");
  ASSERT_TRUE(tmux.waitForText("MY OWN FIRST NOTICE")) << tmux.dump();
  tmux.type("x");
  ASSERT_TRUE(tmux.waitForText("NO WARRANTY")) << tmux.dump();
  tmux.type("xx");
  ASSERT_TRUE(tmux.waitForText("SELECT 1 THROUGH 10")) << tmux.dump();
  tmux.line("10");
  ASSERT_TRUE(tmux.waitForText("EXIT=0")) << tmux.dump();
  EXPECT_EQ(ReadFile(folder / "ASPMSG.HLP"), "MY OWN FIRST NOTICE\r\n");
  EXPECT_EQ(ReadFile(folder / "WTY.HLP"), ReadFile(root_ / "usr/share/dirmgr/WTY.HLP"));
  EXPECT_FALSE(fs::exists(ws_.out() / ".local"));
}

}  // namespace
