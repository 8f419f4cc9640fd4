// What a command's target file becomes: the old file stays until the commit, every name
// of the file sees the new data, and nothing is written through a link that names nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "interpreter/target.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Lists every entry of the directory, so a temporary file left behind would show up in the
// comparisons below. The sort is needed because directory_iterator gives entries in no set order.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Permission bits only, as the mask drops the file type that stat also reports. Links are
// followed. A failed stat gives 0, which matches no mode expected here.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct WriteCase {
  const char* what;
  std::function<void(const fs::path&)> make;  // what the directory holds first
  const char* name;                           // the target's name in it
  bool append;
  // Not checked when `append` is true.
  const char* before;                    // the target's content until the commit
  const char* after;                     // the content after it
  std::vector<std::string> alsoShowing;  // other names that must read `after`
  std::vector<std::string> names;        // the directory's names after the commit
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriteCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.what;
}

class TargetWrites : public ::testing::TestWithParam<WriteCase> {
 protected:
  testsupport::TempDir tmp_;
};

// Each case goes through the same steps: fill the directory, open the target by its name within
// the opened directory, write three bytes, look at the old content, commit, then look at the
// content under every name and at the directory itself.
TEST_P(TargetWrites, OldContentStaysUntilTheCommitThenEveryNameShowsTheNew) {
  const WriteCase& c = GetParam();
  const fs::path dir = tmp_.path();
  c.make(dir);
  dircmd::TargetDirectory td;
  ASSERT_EQ(td.open(dir.string()), 0);
  dircmd::TargetFile target;
  ASSERT_EQ(target.open(td, c.name, c.append, 0644), 0);
  ASSERT_EQ(write(target.fd(), "new", 3), 3);
  if (!c.append) {
    EXPECT_EQ(ReadFile(dir / c.name), c.before);
  }
  ASSERT_EQ(target.commit(true), 0);
  EXPECT_EQ(ReadFile(dir / c.name), c.after);
  for (const std::string& other : c.alsoShowing) EXPECT_EQ(ReadFile(dir / other), c.after) << other;
  // The whole list is compared, so a stray extra name fails the case as surely as a missing one.
  EXPECT_EQ(Names(dir), c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetWrites,
    ::testing::Values(
        WriteCase{"new file", [](const fs::path&) {}, "NEW.TXT", false, "", "new", {}, {"NEW.TXT"}},
        WriteCase{"replaced file",
                  [](const fs::path& d) { WriteFile(d / "OLD.TXT", "old"); },
                  "OLD.TXT",
                  false,
                  "old",
                  "new",
                  {},
                  {"OLD.TXT"}},
        WriteCase{"file with two names",
                  [](const fs::path& d) {
                    WriteFile(d / "A.TXT", "old content");
                    // Both names share one inode. Renaming a new file over A.TXT would leave B.TXT
                    // with the old content, which `alsoShowing` would catch.
                    fs::create_hard_link(d / "A.TXT", d / "B.TXT");
                  },
                  "A.TXT",
                  false,
                  "old content",
                  "new",
                  {"B.TXT"},
                  {"A.TXT", "B.TXT"}},
        WriteCase{"file reached through a link",
                  [](const fs::path& d) {
                    WriteFile(d / "REAL.TXT", "old");
                    // The link's text is relative and resolves against the directory that holds
                    // the link. If the link itself were replaced by a file, REAL.TXT would still
                    // read "old".
                    fs::create_symlink("REAL.TXT", d / "LINK.TXT");
                  },
                  "LINK.TXT",
                  false,
                  "old",
                  "new",
                  {"REAL.TXT"},
                  {"LINK.TXT", "REAL.TXT"}},
        WriteCase{"appended file",
                  [](const fs::path& d) { WriteFile(d / "LOG.TXT", "old "); },
                  "LOG.TXT",
                  true,
                  "",
                  "old new",
                  {},
                  {"LOG.TXT"}}),
    [](const ::testing::TestParamInfo<WriteCase>& param) {
      // GoogleTest accepts only letters, digits and underscores in these names, so blanks go and
      // each word gets a capital: "file with two names" becomes "FileWithTwoNames".
      std::string name;
      for (const char* p = param.param.what; *p; ++p) {
        // The test for the first character comes first, so p[-1] is never read before the start of
        // the string.
        if (*p != ' ') name += (p == param.param.what || p[-1] == ' ') ? char(toupper(*p)) : *p;
      }
      return name;
    });

TEST(TargetFile, ReplacedFileKeepsItsMode) {
  testsupport::TempDir tmp;
  WriteFile(tmp.path() / "OLD.TXT", "old");
  fs::permissions(tmp.path() / "OLD.TXT", fs::perms(0640));
  dircmd::TargetFile target;
  // The mode passed differs from the file's own: with a umask of 022, 0666 would give 0644, so
  // 0640 can only come from the old file.
  ASSERT_EQ(target.open((tmp.path() / "OLD.TXT").string(), false, 0666), 0);
  ASSERT_EQ(target.commit(true), 0);
  EXPECT_EQ(ModeOf(tmp.path() / "OLD.TXT"), 0640u);
}

TEST(TargetFile, DiscardLeavesTheOldFileAndNothingElse) {
  testsupport::TempDir tmp;
  WriteFile(tmp.path() / "OLD.TXT", "old");
  {
    dircmd::TargetFile target;
    ASSERT_EQ(target.open((tmp.path() / "OLD.TXT").string(), false, 0644), 0);
    ASSERT_EQ(write(target.fd(), "new", 3), 3);
    target.discard();
  }
  EXPECT_EQ(ReadFile(tmp.path() / "OLD.TXT"), "old");
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"OLD.TXT"});
}

TEST(TargetFile, FailedCommandLeavesAFileWithSeveralNamesAsItWas) {
  testsupport::TempDir tmp;
  WriteFile(tmp.path() / "A.TXT", "old");
  fs::create_hard_link(tmp.path() / "A.TXT", tmp.path() / "B.TXT");
  dircmd::TargetFile target;
  ASSERT_EQ(target.open((tmp.path() / "A.TXT").string(), false, 0644), 0);
  // False stands for a command that failed. Dropping the output is itself no error, so the result
  // is still 0.
  ASSERT_EQ(target.commit(false), 0);
  // Read through the second name, which would show any change made to the shared inode.
  EXPECT_EQ(ReadFile(tmp.path() / "B.TXT"), "old");
}

TEST(TargetFile, RefusesWhatItMustNotWrite) {
  testsupport::TempDir tmp;
  const fs::path d = tmp.path();
  fs::create_symlink("NOWHERE.TXT", d / "DANGLING");
  WriteFile(d / "RO.TXT", "kept");
  // The kernel does not hold root to these bits, so when the tests run as root the EACCES must
  // come from the target code itself.
  fs::permissions(d / "RO.TXT", fs::perms(0444));
  fs::create_directory(d / "SUB");
  struct Case {
    const char* name;
    int err;
  };
  for (const Case& c :
       {Case{"DANGLING", dircmd::kDanglingLink}, Case{"RO.TXT", EACCES}, Case{"SUB", EISDIR}}) {
    dircmd::TargetFile target;
    EXPECT_EQ(target.open((d / c.name).string(), false, 0644), c.err) << c.name;
    EXPECT_FALSE(target.isOpen()) << c.name;
  }
  // Opening a dangling link with O_CREAT would create the file it points to.
  EXPECT_FALSE(fs::exists(d / "NOWHERE.TXT"));
  EXPECT_EQ(ReadFile(d / "RO.TXT"), "kept");
  // DANGLING is listed because the iterator reports the link itself, whether or not it leads
  // anywhere.
  EXPECT_EQ(Names(d), (std::vector<std::string>{"DANGLING", "RO.TXT", "SUB"}));
}

// A device cannot be replaced by renaming a new file over it without losing the device, so both
// ways of opening must report it as neither fresh nor regular and take writes at once.
TEST(TargetFile, DeviceIsWrittenDirectlyNamedInFullOrThroughItsDirectory) {
  dircmd::TargetFile full;
  ASSERT_EQ(full.open("/dev/null", false, 0644), 0);
  EXPECT_FALSE(full.fresh());
  EXPECT_FALSE(full.regular());
  EXPECT_EQ(write(full.fd(), "x", 1), 1);
  EXPECT_EQ(full.commit(true), 0);

  dircmd::TargetDirectory dev;
  ASSERT_EQ(dev.open("/dev"), 0);
  dircmd::TargetFile inDir;
  ASSERT_EQ(inDir.open(dev, "null", false, 0644), 0);
  EXPECT_FALSE(inDir.fresh());
  EXPECT_FALSE(inDir.regular());
  EXPECT_EQ(write(inDir.fd(), "x", 1), 1);
  EXPECT_EQ(inDir.commit(true), 0);
  // Had a commit renamed a file into place, which root could do, /dev/null would now be a regular
  // file.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(TargetFile, OnlyRegularFilesRefusesADeviceEitherWay) {
  dircmd::TargetFile full;
  // Set before open(), since it is open() that returns the refusal.
  full.acceptOnlyRegularFiles();
  EXPECT_EQ(full.open("/dev/null", false, 0644), EACCES);
  dircmd::TargetDirectory dev;
  ASSERT_EQ(dev.open("/dev"), 0);
  dircmd::TargetFile inDir;
  inDir.acceptOnlyRegularFiles();
  EXPECT_EQ(inDir.open(dev, "null", false, 0644), EACCES);
}

}  // namespace
