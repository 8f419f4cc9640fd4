/*
 * Checks how DOS paths and names are turned into host ones: drive letters, separators, case-blind
 * lookup, device names and splitting. The lookups run in a fresh temporary directory that is made
 * current, so short relative paths can be resolved and compared with exact host paths. Resolve
 * handles whole paths, while FindName and NameFinder look up one name in a directory and must
 * agree with each other. Tests that need no disk stand outside the fixture.
 */
#include "host/dospath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using host::DosPathError;

// A temporary directory that is the current directory while the test runs.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a null buffer, getcwd allocates one of the right size, which the caller must free once
    // it is copied.
    char* old = getcwd(nullptr, 0);
    oldCwd_ = old;
    free(old);
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }
  // Runs before tmp_ is destroyed, so the temporary directory is no longer the current one when it
  // goes.
  void TearDown() override { EXPECT_EQ(chdir(oldCwd_.c_str()), 0); }
  void Touch(const std::string& name) {
    int fd = open((root_ + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    // A failed ASSERT here only leaves Touch; the test that called it carries on.
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  // Makes one level only, so a parent has to be made first, as with Alpha before Alpha/beta.
  void Dir(const std::string& name) { ASSERT_EQ(mkdir((root_ + "/" + name).c_str(), 0755), 0); }
  std::string DosRoot() const { return host::ToDosPath(root_); }

  testsupport::TempDir tmp_{"dirmgr-dospath"};
  const std::string root_ = tmp_.path().string();
  std::string oldCwd_;
};

TEST_F(DosPathTest, DrivesMapToHostRootNotReadyOrInvalid) {
  struct Case {
    const char* path;
    DosPathError error;
    char drive;
  } cases[] = {
      {"A:", DosPathError::DriveNotReady, 'A'},
      {"a:\\x", DosPathError::DriveNotReady, 'A'},
      {"B:FILE", DosPathError::DriveNotReady, 'B'},
      {"D:\\", DosPathError::InvalidDrive, 'D'},
      {"z:", DosPathError::InvalidDrive, 'Z'},
      {"1:", DosPathError::InvalidDrive, 'C'},
      {"c:\\", DosPathError::None, 'C'},
  };
  for (const Case& c : cases) {
    host::DosPath p = host::Resolve(c.path);
    EXPECT_EQ(p.error, c.error) << c.path;
    EXPECT_EQ(p.drive, c.drive) << c.path;
  }
  // With a separator the path starts at the host's root; "C:" alone or an empty path means the
  // current directory.
  EXPECT_EQ(host::Resolve("C:\\").hostPath, "/");
  EXPECT_EQ(host::Resolve("\\").hostPath, "/");
  EXPECT_EQ(host::Resolve("C:").hostPath, ".");  // the current directory of C:
  EXPECT_EQ(host::Resolve("").hostPath, ".");
}

TEST_F(DosPathTest, BothSeparatorsAndRelativeForms) {
  Dir("sub");
  Touch("sub/file.txt");
  struct Case {
    std::string dos;
    std::string host;
  } cases[] = {
      {"SUB\\FILE.TXT", "sub/file.txt"},
      {"sub/file.txt", "sub/file.txt"},
      {"C:SUB\\FILE.TXT", "sub/file.txt"},
      {"SUB\\\\FILE.TXT", "sub/file.txt"},
      {".\\SUB\\..\\SUB\\FILE.TXT", "./sub/../sub/file.txt"},
      {DosRoot() + "\\SUB\\File.Txt", root_ + "/sub/file.txt"},
  };
  for (const Case& c : cases) {
    host::DosPath p = host::Resolve(c.dos);
    ASSERT_EQ(p.error, DosPathError::None) << c.dos;
    EXPECT_EQ(p.hostPath, c.host) << c.dos;
    EXPECT_TRUE(p.exists) << c.dos;
  }
  EXPECT_TRUE(host::Resolve("SUB\\").endsWithSeparator);
}

TEST_F(DosPathTest, MissingLastComponentIsKeptAsTypedForCreating) {
  Dir("sub");
  host::DosPath p = host::Resolve("SUB\\NEW Name.TXT");
  ASSERT_EQ(p.error, DosPathError::None);
  EXPECT_FALSE(p.exists);
  // The directory takes its spelling from the disk and the new name keeps the one typed, so a file
  // created here is called just that.
  EXPECT_EQ(p.hostPath, "sub/NEW Name.TXT");
}

TEST_F(DosPathTest, MissingOrNonDirectoryLeadingComponentIsPathNotFound) {
  Touch("plain");
  EXPECT_EQ(host::Resolve("NOWHERE\\X").error, DosPathError::PathNotFound);
  EXPECT_EQ(host::Resolve("PLAIN\\X").error, DosPathError::PathNotFound);
  EXPECT_EQ(host::Resolve("C:\\NO\\SUCH\\DIR").error, DosPathError::PathNotFound);
}

TEST_F(DosPathTest, ExactNameWinsThenFirstInByteOrder) {
  // The three names differ only in case, so they need a host file system that keeps them apart.
  // Upper-case letters come first in byte order: F is 0x46 and f is 0x66, which puts Foo before
  // fOo and foo.
  Touch("foo");
  Touch("Foo");
  Touch("fOo");
  // "fOO" does not exist exactly: of foo, Foo and fOo the first in byte order is "Foo".
  EXPECT_EQ(host::Resolve("fOO").hostPath, "Foo");
  EXPECT_EQ(host::Resolve("FOO").hostPath, "Foo");
  // An exact name is taken as it is, even when another is first in byte order.
  EXPECT_EQ(host::Resolve("foo").hostPath, "foo");
  EXPECT_EQ(host::Resolve("fOo").hostPath, "fOo");
  EXPECT_EQ(host::FindName(".", "FOO"), "Foo");
  EXPECT_EQ(host::FindName(".", "bar"), "");
}

TEST_F(DosPathTest, NameFinderAnswersAsFindNameDoes) {
  for (const char* n : {"foo", "Foo", "fOo", "Bar.TXT", "\xe9t\xe9", "a b "}) Touch(n);
  host::NameFinder finder(".");
  for (const char* name : {"fOO", "FOO", "foo", "fOo", "bar.txt", "BAR.TXT", "\xe9T\xe9",
                           "\xe9t\xe9", "A B ", "A B", "none", ""}) {
    // FindName is the reference, so the finder has to agree on exact names, folded names, names
    // with bytes above 127, and names that match nothing, including the empty one.
    EXPECT_EQ(finder.find(name), host::FindName(".", name)) << name;
  }
  // A name made after the directory was read is still found exactly.
  Touch("new.txt");
  EXPECT_EQ(finder.find("new.txt"), "new.txt");
}

TEST_F(DosPathTest, CaseIsFoldedInEveryComponent) {
  // Mixed spellings at each level: folding the last component alone would fail at ALPHA.
  Dir("Alpha");
  Dir("Alpha/beta");
  Touch("Alpha/beta/Gamma.txt");
  host::DosPath p = host::Resolve("ALPHA\\BETA\\GAMMA.TXT");
  ASSERT_EQ(p.error, DosPathError::None);
  EXPECT_EQ(p.hostPath, "Alpha/beta/Gamma.txt");
  EXPECT_TRUE(p.exists);
}

TEST_F(DosPathTest, TrailingBlankAndOtherBytesStayPartOfTheName) {
  Touch("name ");
  host::DosPath withBlank = host::Resolve("NAME ");
  EXPECT_EQ(withBlank.hostPath, "name ");
  EXPECT_TRUE(withBlank.exists);
  host::DosPath without = host::Resolve("NAME");
  EXPECT_EQ(without.hostPath, "NAME");  // "name " is another name
  EXPECT_FALSE(without.exists);

  // Bytes above 127 are compared exactly, never folded.
  Touch("caf\xc3\xa9");
  EXPECT_EQ(host::Resolve("CAF\xc3\xa9").hostPath, "caf\xc3\xa9");
  // The last byte differs (0x89 against 0xA9), and although the two sequences are the upper and
  // lower case of one letter in UTF-8, they do not match.
  EXPECT_FALSE(host::Resolve("CAF\xc3\x89").exists);
  Touch("\xff\xfe");
  EXPECT_TRUE(host::Resolve("\xff\xfe").exists);
}

TEST_F(DosPathTest, NulByteNamesNothingRatherThanTheNameCutAtIt) {
  // The host stops at a NUL: README<NUL>x would open README, and creating
  // sub\new<NUL>.txt would make sub/new.
  Touch("README");
  Dir("sub");
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL; a plain literal turned into a string would end
  // there and test nothing.
  for (const std::string& path :
       {"README\0x"s, "readme\0"s, "\0README"s, "sub\\new\0.txt"s, "SUB\0\\README"s}) {
    const host::DosPath p = host::Resolve(path);
    EXPECT_EQ(p.error, DosPathError::PathNotFound) << testing::PrintToString(path);
    EXPECT_FALSE(p.exists) << testing::PrintToString(path);
    EXPECT_EQ(p.hostPath, "") << testing::PrintToString(path);
  }
  // The failure is that of this lookup, whatever errno held before.
  for (const std::string& name : {"README\0x"s, "readme\0"s, ""s}) {
    // Set to another error first, so that ENOENT below must come from FindName itself, also when
    // the name is empty.
    errno = EACCES;
    EXPECT_EQ(host::FindName(".", name), "");
    EXPECT_EQ(errno, ENOENT) << testing::PrintToString(name);
  }
  host::NameFinder finder(".");
  EXPECT_EQ(finder.find("README\0x"s), "");
  // The same finder still answers an ordinary name after refusing the one with a NUL.
  EXPECT_EQ(finder.find("readme"), "README");
}

TEST_F(DosPathTest, ALookupThatFailsSaysWhy) {
  Touch("plain");
  Dir("sub");
  struct Case {
    const char* path;
    DosPathError error;
    int lookupError;
  } cases[] = {
      {"NOWHERE\\X", DosPathError::PathNotFound, ENOENT},
      {"PLAIN\\X", DosPathError::PathNotFound, ENOTDIR},
      {"SUB\\NONE", DosPathError::None, ENOENT},
      {"SUB\\", DosPathError::None, 0},
      {"plain", DosPathError::None, 0},
  };
  for (const Case& c : cases) {
    const host::DosPath p = host::Resolve(c.path);
    EXPECT_EQ(p.error, c.error) << c.path;
    EXPECT_EQ(p.lookupError, c.lookupError) << c.path;
  }
}

TEST_F(DosPathTest, DeviceNamesAndWhatTheyStandFor) {
  struct Reserved {
    const char* name;
    bool reserved;
  } reserved[] = {
      {"NUL", true},    {"nul", true},     {"Con", true},    {"PRN", true},     {"AUX", true},
      {"CLOCK$", true}, {"COM1", true},    {"com9", true},   {"LPT1", true},    {"lpt9", true},
      {"NUL:", true},   {"nul.txt", true}, {"con.", true},   {"AUX.A.B", true}, {"NULL", false},
      {"COM", false},   {"COM0", false},   {"COM10", false}, {"LPT", false},    {"CONFIG", false},
      {"xNUL", false},  {".NUL", false},   {"", false},      {"CLOCK", false},
  };
  for (const Reserved& r : reserved) {
    EXPECT_EQ(host::IsReservedDeviceName(r.name), r.reserved) << r.name;
  }
  // Put on the disk to show that an existing entry wins over the device of that name.
  Dir("NUL");
  Dir("sub");
  Touch("sub/con");
  struct Device {
    const char* path;
    const char* device;
  } devices[] = {
      {"NUL", ""},  // the directory on the disk
      {"nul", ""},
      {"NUL:", "/dev/null"},  // no DOS name has a colon
      {"sub\\NUL", "/dev/null"},
      {"C:\\NO\\SUCH\\NUL", "/dev/null"},
      {"sub\\CON", ""},  // the file, found in any case
      {"CON", "/dev/tty"},
      {"con:", "/dev/tty"},
      {"PRN", ""},
      {"NUL\\x", ""},
  };
  for (const Device& d : devices) EXPECT_EQ(host::DeviceHostPath(d.path), d.device) << d.path;
}

TEST(DosPathNames, ToDosPathAndEqualsNoCase) {
  EXPECT_EQ(host::ToDosPath("/"), "C:\\");
  EXPECT_EQ(host::ToDosPath("/home/user"), "C:\\home\\user");
  EXPECT_TRUE(host::EqualsNoCase("ReadMe.TXT", "README.txt"));
  EXPECT_FALSE(host::EqualsNoCase("abc", "abd"));
  EXPECT_FALSE(host::EqualsNoCase("abc", "abc "));
  // 0xE9 and 0xC9 are a lower and upper case pair in Latin-1, but only ASCII letters are folded.
  EXPECT_FALSE(host::EqualsNoCase("\xe9", "\xc9"));
}

// The directory part keeps its separator or drive, so that it resolves as typed: "\x" is in
// the root, "C:x" in the current directory.
TEST(DosPathNames, SplitDosPathAtTheLastSeparatorOrTheDrive) {
  struct Case {
    const char* path;
    const char* directory;
    const char* last;
  } cases[] = {
      {"", "", ""},
      {"name", "", "name"},
      {"\\name", "\\", "name"},
      {"C:name", "C:", "name"},
      {"C:\\a\\b", "C:\\a\\", "b"},
      {"a/b\\*.txt", "a/b\\", "*.txt"},  // either separator
      {"a\\", "a\\", ""},
      {"C:", "C:", ""},
      {"C:\\", "C:\\", ""},
      {"x\\:y", "x\\", ":y"},  // a colon elsewhere is no drive
  };
  for (const Case& c : cases) {
    const host::DosPathParts parts = host::SplitDosPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.last, c.last) << c.path;
  }
}

}  // namespace
