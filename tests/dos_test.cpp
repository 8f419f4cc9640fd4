/*
 * Runs the Dos class against real files in a temporary directory and checks the DOS error that
 * each host failure turns into. Paths usually go in as DOS paths built by the fixture, while
 * results are verified through the host's own file functions, so the class is not checked against
 * itself. A failed call must also leave no trace: tests look at the count of open handles, the
 * current directory and the contents of files nearby. Handles, the process's current directory and
 * its environment are shared state, so tests close, restore or unset what they change.
 */
#include "host/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/dospath.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/protected_links.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using host::Dos;
using host::DosError;

// One host errno, whether it came from a write, and the DOS error expected for it.
struct ErrnoCase {
  int err;
  bool writing;
  DosError dos;
};

TEST(DosErrorFromErrno, MapsHostErrors) {
  // A DosError is a number and a flag, and both count: {2, false} for ENOENT and {2, true} for
  // ENXIO are different errors. The flag is set in the rows for a read-only file system, for I/O
  // errors and for absent or wrong devices and media. EIO is the row pair where the direction
  // decides the number, 10 for writing and 11 for reading; EROFS gives {0, true} either way.
  const ErrnoCase cases[] = {
      {ENOENT, false, {2, false}},       {ENOTDIR, false, {3, false}},
      {ENAMETOOLONG, false, {3, false}}, {ELOOP, false, {3, false}},
      {EMFILE, false, {4, false}},       {ENFILE, false, {4, false}},
      {EACCES, false, {5, false}},       {EPERM, false, {5, false}},
      {EEXIST, false, {5, false}},       {EISDIR, true, {5, false}},
      {ENOTEMPTY, false, {5, false}},    {ENOSPC, false, {5, false}},
      {EBADF, false, {6, false}},        {ENOMEM, false, {8, false}},
      {E2BIG, false, {10, false}},       {ENOEXEC, false, {11, false}},
      {EBUSY, false, {16, false}},       {EXDEV, false, {17, false}},
      {EROFS, true, {0, true}},          {EROFS, false, {0, true}},
      {EIO, true, {10, true}},           {EIO, false, {11, true}},
      {ENXIO, false, {2, true}},         {ENODEV, false, {2, true}},
      {ENOMEDIUM, false, {2, true}},     {EMEDIUMTYPE, false, {7, true}},
      {EPROTO, false, {1, false}},
  };
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.err << (c.writing ? " writing" : ""));
    EXPECT_EQ(host::DosErrorFromErrno(c.err, c.writing), c.dos);
  }
}

// A fresh directory that the test may also make the current one; both are undone after.
class DosTest : public ::testing::Test {
 protected:
  DosTest() : cwd_(fs::current_path()) {}
  // The body runs before the members are destroyed, so the process has left the temporary
  // directory by the time tmp_ goes.
  ~DosTest() override { fs::current_path(cwd_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The same place as a DOS path, with backslashes.
  std::string DosPath(const std::string& name) const { return host::ToDosPath(Path(name)); }
  // Puts the bytes there through the host, not through dos_, so that the state a test starts from
  // does not depend on the class under test.
  void Put(const std::string& name, const std::string& bytes) const {
    testsupport::WriteFile(Path(name), bytes);
  }
  std::string Contents(const std::string& name) const { return testsupport::ReadFile(Path(name)); }

  Dos dos_;
  fs::path cwd_;
  testsupport::TempDir tmp_{"dirmgr-dos"};
  // Initialised from tmp_, so it has to stay declared after it: members are initialised in order
  // of declaration.
  const std::string dir_ = tmp_.path().string();
};

TEST_F(DosTest, VersionAndMemoryAreSettable) {
  EXPECT_EQ(dos_.majorVersion(), 3);
  EXPECT_EQ(dos_.minorVersion(), 30);
  dos_.setVersion(2, 11);
  EXPECT_EQ(dos_.majorVersion(), 2);
  EXPECT_EQ(dos_.minorVersion(), 11);
  dos_.setAvailableMemory(1234);
  EXPECT_EQ(dos_.availableMemory(), 1234u);
}

TEST_F(DosTest, EnvironmentEntryByEntry) {
  // The value begins with a blank and holds an equals sign of its own, so an entry that was
  // trimmed or split at the wrong place would not compare equal.
  ASSERT_EQ(setenv("DIRMGR_DOS_TEST", " C:\\DIRCMD = x", 1), 0);
  int found = 0;
  for (const std::string& entry : dos_.environment()) {
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    if (entry.rfind("DIRMGR_DOS_TEST=", 0) == 0) {
      ++found;
      EXPECT_EQ(entry, "DIRMGR_DOS_TEST= C:\\DIRCMD = x");
    }
  }
  unsetenv("DIRMGR_DOS_TEST");
  EXPECT_EQ(found, 1);
  // environment() is called again after the variable is removed, and must show the process's
  // environment as it is now, not as it was at the first call.
  for (const std::string& entry : dos_.environment()) {
    EXPECT_NE(entry.rfind("DIRMGR_DOS_TEST=", 0), 0u);
  }
}

TEST_F(DosTest, FilesByHandle) {
  host::DosResult<int> out = dos_.create(DosPath("NEW.DTA"));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(dos_.openHandles(), 1u);
  host::DosResult<std::size_t> put = dos_.write(out.value, "12\r\n", 4);
  ASSERT_TRUE(put.ok());
  EXPECT_EQ(put.value, 4u);
  // Read through the host while the handle is still open, so bytes held back until close would
  // show up as an empty file.
  EXPECT_EQ(Contents("NEW.DTA"), "12\r\n") << "written through, no buffer";
  EXPECT_EQ(dos_.close(out.value), std::nullopt);
  EXPECT_EQ(dos_.openHandles(), 0u);

  host::DosResult<int> in = dos_.openExisting(DosPath("new.dta"));  // any case
  ASSERT_TRUE(in.ok());
  char buffer[128] = {};
  host::DosResult<std::size_t> got = dos_.read(in.value, buffer, sizeof buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, got.value), "12\r\n");
  // The first read took all 4 bytes. The end of the file is no error: the result is ok with a
  // count of 0, and that is how a reading loop knows to stop.
  got = dos_.read(in.value, buffer, sizeof buffer);
  EXPECT_TRUE(got.ok());
  EXPECT_EQ(got.value, 0u) << "end of file";
  EXPECT_EQ(dos_.write(in.value, "x", 1).error, (DosError{6, false})) << "read-only handle";
  EXPECT_EQ(dos_.close(in.value), std::nullopt);
}

TEST_F(DosTest, CreateEmptiesAnExistingFile) {
  Put("OLD.DTA", "9\r\n");
  host::DosResult<int> out = dos_.create(DosPath("OLD.DTA"));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(fs::file_size(Path("OLD.DTA")), 0u);
  // Emptying the file must not leave it read-only for its owner.
  EXPECT_EQ((fs::status(Path("OLD.DTA")).permissions() & fs::perms::owner_write),
            fs::perms::owner_write);
  dos_.close(out.value);
}

TEST_F(DosTest, HandlesAreNotInheritedByCommands) {
  Put("A", "x");
  host::DosResult<int> in = dos_.openExisting(Path("A"));
  host::DosResult<int> out = dos_.create(Path("B"));
  ASSERT_TRUE(in.ok());
  ASSERT_TRUE(out.ok());
  // Works because the handle is the host descriptor itself. With FD_CLOEXEC set, a command started
  // by the program does not get it.
  EXPECT_NE(fcntl(in.value, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(fcntl(out.value, F_GETFD) & FD_CLOEXEC, 0);
  dos_.close(in.value);
  dos_.close(out.value);
}

TEST_F(DosTest, UnknownHandles) {
  char byte = 0;
  const DosError invalid{6, false};
  // 0, 1 and 2 are normally the process's standard streams and valid to the host. They are refused
  // because this object did not open them, so close(2) cannot take standard error away.
  EXPECT_EQ(dos_.read(0, &byte, 1).error, invalid) << "a handle it did not open";
  EXPECT_EQ(dos_.write(1, &byte, 1).error, invalid);
  EXPECT_EQ(dos_.close(2), invalid);
  Put("A", "x");
  host::DosResult<int> in = dos_.openExisting(Path("A"));
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(dos_.close(in.value), std::nullopt);
  // A closed handle is forgotten at once. This matters because the host reuses descriptor numbers,
  // so a second close could otherwise hit another file.
  EXPECT_EQ(dos_.close(in.value), invalid) << "closed twice";
}

TEST_F(DosTest, DestructionClosesWhatIsStillOpen) {
  Put("A", "x");
  // Kept outside the block so that the descriptor can be examined after the Dos object is gone.
  int fd = -1;
  {
    Dos dos;
    host::DosResult<int> in = dos.openExisting(Path("A"));
    ASSERT_TRUE(in.ok());
    fd = in.value;
  }
  // Cleared so that EBADF can only come from the fcntl call that follows.
  errno = 0;
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(DosTest, FullDiskGivesAShortWrite) {
  host::DosResult<int> out = dos_.create(Path("FULL"));
  ASSERT_TRUE(out.ok());
  // A file size limit of 0 bytes plays the full disk, in force until the end of the test.
  testsupport::FileSizeLimit full(0);
  host::DosResult<std::size_t> put = dos_.write(out.value, "9", 1);
  // A full disk is not reported as an error: 1 byte was asked for, 0 were written and the result
  // is ok. Callers have to compare the count with what they asked for.
  EXPECT_TRUE(put.ok());
  EXPECT_EQ(put.value, 0u);
  dos_.close(out.value);
}

// Only regular files are the program's files: anything else is refused at once, so a FIFO
// or a terminal can never hold the program up, and nothing but a file is ever emptied.
TEST_F(DosTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("FIFO").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", Path("ZERO"));
  fs::create_symlink("/dev/full", Path("FULL"));
  for (const char* name : {"FIFO", "ZERO", "FULL"}) {
    // Opening and creating are both tried, since a plain open of a FIFO waits for the other end in
    // either direction.
    for (bool create : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (create ? ", create" : ""));
      host::DosResult<int> r =
          create ? dos_.create(DosPath(name)) : dos_.openExisting(DosPath(name));
      EXPECT_EQ(r.error, (DosError{5, false}));
      EXPECT_EQ(dos_.openHandles(), 0u);
    }
  }
  EXPECT_TRUE(fs::is_fifo(Path("FIFO")));
  // A FIFO that has a reader is refused as well, and the reader gets nothing.
  const int reader = open(Path("FIFO").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK lets the reading end open with no writer present.
  ASSERT_GE(reader, 0);
  EXPECT_EQ(dos_.create(DosPath("FIFO")).error, (DosError{5, false}));
  char byte = 0;
  // With no writer on the FIFO, read returns 0; a byte written by create would have given 1.
  EXPECT_EQ(read(reader, &byte, 1), 0);
  close(reader);
}

// A link as the file made: followed as the system follows it, so its protection of links
// that another user planted in a shared directory holds, and one that names nothing makes
// no file where it points.
TEST_F(DosTest, CreateThroughALinkIsTheSystemsToAllow) {
  fs::create_directory(Path("victim"));
  Put("victim/keep.dta", "9\r\n");
  fs::create_symlink(Path("victim/keep.dta"), Path("LINKED.DTA"));
  fs::create_symlink(Path("victim/made.dta"), Path("DANGLING.DTA"));
  host::DosResult<int> out = dos_.create(DosPath("LINKED.DTA"));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(Contents("victim/keep.dta"), "") << "the file the link names is emptied";
  dos_.close(out.value);
  host::DosResult<int> dangling = dos_.create(DosPath("DANGLING.DTA"));
  // The link itself exists and its target does not. Creating is refused with error 5, and the
  // checks below show that the target was not made and the link was not replaced.
  EXPECT_EQ(dangling.error, (DosError{5, false}));
  if (dangling.ok()) dos_.close(dangling.value);
  EXPECT_FALSE(fs::exists(Path("victim/made.dta")));
  EXPECT_TRUE(fs::is_symlink(Path("DANGLING.DTA")));

  testsupport::ProtectedLinks protection;
  // The checks above have already run at this point, so a machine that cannot set the protection
  // skips only the part about links of another user.
  if (!protection.on()) GTEST_SKIP() << "fs.protected_symlinks cannot be set here";
  // Filled again because the create through LINKED.DTA emptied it; the check at the end needs
  // contents that could be lost.
  Put("victim/keep.dta", "9\r\n");
  if (!testsupport::ProtectedLinks::PlantForeignLink(Path("shared"), "CONFIG.DTA",
                                                     Path("victim/keep.dta")) ||
      !testsupport::ProtectedLinks::PlantForeignLink(Path("shared"), "NEW.DTA",
                                                     Path("victim/made.dta"))) {
    GTEST_SKIP() << "no link of another user can be made here";
  }
  for (const char* name : {"shared/CONFIG.DTA", "shared/NEW.DTA"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dos_.create(DosPath(name)).error, (DosError{5, false}));
    EXPECT_EQ(dos_.openHandles(), 0u);
  }
  EXPECT_EQ(Contents("victim/keep.dta"), "9\r\n");
  EXPECT_FALSE(fs::exists(Path("victim/made.dta")));
}

TEST_F(DosTest, FlushFileSystemOfADirectoryAFileOrANameToBe) {
  Put("FILE", "x");
  fs::create_directory(Path("SUB"));
  // The path need not exist, but its directory must: SUB\NEW.TXT passes because SUB is there,
  // while NODIR\X fails with 3. An empty path and a device name also succeed.
  for (const std::string& path : {DosPath("SUB"), DosPath("FILE"), DosPath("SUB\\NEW.TXT"),
                                  std::string(), std::string("NUL")}) {
    EXPECT_EQ(dos_.flushFileSystem(path), std::nullopt) << path;
  }
  EXPECT_EQ(dos_.flushFileSystem(DosPath("NODIR\\X")), (DosError{3, false}));
  EXPECT_EQ(dos_.flushFileSystem("Q:\\X"), (DosError{15, false}));
}

// A move's target: what the interpreter writes to a device is on no disk.
TEST_F(DosTest, NamesDeviceAsTheInterpreterTakesTheName) {
  Put("FILE", "x");
  fs::create_directory(Path("SUB"));
  // A directory with a device's name: where it exists, in any case of letters, the name means the
  // directory and no longer the device.
  fs::create_directory(Path("SUB/NUL"));
  ASSERT_EQ(mkfifo(Path("PIPE").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool device;
  } cases[] = {
      {"NUL", true},
      {"nul:", true},
      {"CON", true},
      {DosPath("NUL"), true},  // none here
      {"NUL ", true},          // the interpreter drops the blank
      {"\"NUL\"", true},
      {"C:\\dev\\null", true},
      {DosPath("PIPE"), true},
      {DosPath("SUB\\NUL"), false},  // a directory of that name
      {DosPath("SUB\\nul"), false},
      {DosPath("SUB"), false},
      {DosPath("FILE"), false},
      {DosPath("NEW"), false},
      {"NULL", false},
      {"PRN", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_.namesDevice(c.path), c.device) << c.path;
}

TEST_F(DosTest, OpenAndCreateErrors) {
  Put("FILE", "x");
  fs::create_directory(Path("SUB"));
  struct Case {
    const char* name;
    std::string path;
    bool create;
    DosError error;
  };
  // Error 2 is for a last component that is not there, error 3 for anything wrong on the way to
  // it, such as NODIR\FILE or FILE\X. Creating shares the path errors but has no row with {2,
  // false}, since an absent file is what it makes. Drives A and B give {2, true}, and an unknown
  // drive gives 15.
  const Case cases[] = {
      {"missing file", DosPath("MISSING"), false, {2, false}},
      {"missing directory", DosPath("NODIR\\FILE"), false, {3, false}},
      {"missing directory, create", DosPath("NODIR\\FILE"), true, {3, false}},
      {"through a file", DosPath("FILE\\X"), false, {3, false}},
      {"through a file, create", DosPath("FILE\\X"), true, {3, false}},
      {"a directory", DosPath("SUB"), false, {5, false}},
      {"a directory, create", DosPath("SUB"), true, {5, false}},
      {"a file named as a directory", DosPath("FILE\\"), false, {3, false}},
      {"drive A", "A:\\CONFIG.DTA", false, {2, true}},
      {"drive B, create", "B:CONFIG.DTA", true, {2, true}},
      {"drive Q", "Q:\\CONFIG.DTA", false, {15, false}},
      {"empty name", "", false, {3, false}},
      {"empty name, create", "", true, {3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::DosResult<int> r = c.create ? dos_.create(c.path) : dos_.openExisting(c.path);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(dos_.openHandles(), 0u);
  }
  // Some rows create through or beside FILE; none of them may have emptied it.
  EXPECT_EQ(Contents("FILE"), "x");
}

TEST_F(DosTest, ChangeDirectory) {
  fs::create_directories(Path("ONE/Two"));
  Put("FILE", "x");
  // TWO has to find the directory called Two.
  EXPECT_EQ(dos_.changeDirectory(DosPath("ONE\\TWO")), std::nullopt);
  // Both sides are made canonical, because the temporary directory may be reached through a
  // symbolic link and the two spellings would then differ.
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(Path("ONE/Two")));
  EXPECT_EQ(dos_.changeDirectory(".."), std::nullopt);
  EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(Path("ONE")));

  struct Case {
    const char* name;
    std::string path;
    DosError error;
  };
  // These rows run with ONE as the current directory, and it must still be current after each of
  // them.
  const Case cases[] = {
      {"missing", DosPath("NONE"), {3, false}},
      {"a file", DosPath("FILE"), {3, false}},
      {"trailing blank", DosPath("ONE "), {3, false}},
      {"drive A", "A:\\", {2, true}},
      {"drive Z", "Z:\\", {15, false}},
      {"empty", "", {3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_.changeDirectory(c.path), c.error);
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(Path("ONE")))
        << "a failed change leaves the current directory";
  }
}

TEST_F(DosTest, MakeDirectory) {
  Put("FILE", "x");
  EXPECT_EQ(dos_.makeDirectory(DosPath("NEW")), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Path("NEW")));
  // Needs the directory made just before, as only the last component is created; the row with a
  // missing parent gives 3.
  EXPECT_EQ(dos_.makeDirectory(DosPath("NEW\\INNER")), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Path("NEW/INNER")));
  // A trailing blank is part of the name.
  EXPECT_EQ(dos_.makeDirectory(DosPath("NEW ")), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Path("NEW ")));

  struct Case {
    const char* name;
    std::string path;
    DosError error;
  };
  // A host that tells upper from lower case would allow both NEW and new. The lookup ignores case,
  // so new counts as existing and gives 5, just as a plain file of that name does.
  const Case cases[] = {
      {"exists", DosPath("NEW"), {5, false}},
      {"exists in another case", DosPath("new"), {5, false}},
      {"a file of that name", DosPath("FILE"), {5, false}},
      {"missing parent", DosPath("NONE\\X"), {3, false}},
      {"drive B", "B:\\X", {2, true}},
      {"empty", "", {3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_.makeDirectory(c.path), c.error);
  }
  EXPECT_EQ(Contents("FILE"), "x");
}

TEST_F(DosTest, RemoveDirectory) {
  fs::create_directories(Path("FULL/INNER"));
  fs::create_directory(Path("EMPTY"));
  fs::create_directory(Path("EMPTY "));
  fs::create_directory(Path("HERE"));
  Put("FILE", "x");
  // Makes HERE current for the rest of the test: two rows try to remove it, and a later path is
  // relative to it.
  fs::current_path(Path("HERE"));

  struct Case {
    const char* name;
    std::string path;
    DosError error;
  };
  // The current directory gives 16 under its full path and as a dot. A directory with something in
  // it gives 5, and a plain file gives 3, the same as a name that is not there.
  const Case cases[] = {
      {"not empty", DosPath("FULL"), {5, false}},
      {"the current directory", DosPath("HERE"), {16, false}},
      {"the current directory as .", ".", {16, false}},
      {"missing", DosPath("NONE"), {3, false}},
      {"a file", DosPath("FILE"), {3, false}},
      {"drive A", "A:\\X", {2, true}},
      {"empty", "", {3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_.removeDirectory(c.path), c.error);
  }
  EXPECT_TRUE(fs::is_directory(Path("FULL/INNER")));
  EXPECT_TRUE(fs::is_directory(Path("HERE")));

  // A trailing blank names the other directory.
  EXPECT_EQ(dos_.removeDirectory(DosPath("EMPTY ")), std::nullopt);
  EXPECT_FALSE(fs::exists(Path("EMPTY ")));
  EXPECT_TRUE(fs::is_directory(Path("EMPTY")));
  // The lower-case name matches EMPTY once "EMPTY " is gone, and case is the only difference it
  // overlooks.
  EXPECT_EQ(dos_.removeDirectory(DosPath("empty")), std::nullopt);
  EXPECT_FALSE(fs::exists(Path("EMPTY")));
  // Comes last because the row for a directory that is not empty relies on INNER being inside
  // FULL.
  EXPECT_EQ(dos_.removeDirectory("..\\FULL\\INNER"), std::nullopt) << "relative to HERE";
  EXPECT_FALSE(fs::exists(Path("FULL/INNER")));
}

}  // namespace
