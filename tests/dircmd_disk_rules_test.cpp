// DOS commands on a Linux disk: hidden files stay out of masks, read-only files are kept,
// a name on the disk is never taken for a device, and every command says the same thing
// for the same cause. The real dircmd on real files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/base/unique_fd.h"
#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace testsupport;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A line, what it is given on standard input, and what it must leave behind.
struct LineCase {
  const char* line;
  const char* input;  // answers to its questions
  int status;
  std::vector<const char*> gone;  // names it removes
  std::vector<const char*> kept;  // names that are still there
  const char* out = "";           // in the output
  const char* notOut = "";        // not in the output
};

class DiskRulesTest : public DircmdTest {
 protected:
  Result RunWith(const LineCase& c) {
    const std::string input = c.input;
    return input.empty() ? Run(c.line) : RunArgs({"/C", c.line}, true, &input);
  }
  void Check(const LineCase& c, const Result& r) {
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.out << r.err;
    for (const char* name : c.gone) EXPECT_FALSE(Exists(name)) << c.line << ": " << name;
    for (const char* name : c.kept) EXPECT_TRUE(Exists(name)) << c.line << ": " << name;
    if (*c.out != '\0') {
      EXPECT_THAT(r.out, HasSubstr(c.out)) << c.line;
    }
    if (*c.notOut != '\0') {
      EXPECT_THAT(r.out, Not(HasSubstr(c.notOut))) << c.line;
    }
  }
  // Lines that fail, each with all that it says.
  struct Failure {
    const char* line;
    const char* err;
  };
  template <size_t N>
  void ExpectFailures(const Failure (&cases)[N]) {
    for (const Failure& c : cases) {
      Result r = Run(c.line);
      EXPECT_EQ(r.status, 1) << c.line;
      EXPECT_EQ(r.err, c.err) << c.line;
    }
  }
  // A home directory: dot files beside the user's own, a dot directory, and a directory
  // holding a dot file.
  void MakeHome() {
    for (const char* name : {"sub", "dst", ".config"}) MakeDir(name);
    for (const char* name : {".bashrc", ".profile", ".hidden.txt", "a.txt", "B.TXT", "sub/.x",
                             "sub/y.txt", ".config/c.txt"}) {
      Write(name, name);
    }
  }
  // As root: another user, who may not write what root owns.
  bool AsAnotherUser() {
    if (geteuid() != 0) return false;
    user_ = {kNobody, kNogroup};
    chmod(dir_.c_str(), 0777);
    return true;
  }
};

// ---- hidden files ----

TEST_F(DiskRulesTest, AMaskLeavesHiddenFilesAloneUnlessItBeginsWithADot) {
  const LineCase cases[] = {
      {"DEL *.*", "Y\n", 0, {"a.txt", "B.TXT"}, {".bashrc", ".profile", ".hidden.txt"}},
      {"DEL *", "Y\n", 0, {"a.txt", "B.TXT"}, {".bashrc", ".profile", ".hidden.txt"}},
      {"DEL *.txt", "", 0, {"a.txt", "B.TXT"}, {".hidden.txt", ".bashrc"}},
      {"DEL ?hidden.txt", "", 1, {}, {".hidden.txt"}},
      {"DEL sub", "Y\n", 0, {"sub/y.txt"}, {"sub/.x"}},
      {"DEL .*.txt", "", 0, {".hidden.txt"}, {"a.txt", ".bashrc"}},
      {"DEL .bashrc", "", 0, {".bashrc"}, {".profile"}},  // named in full
      {"DEL .config\\*", "Y\n", 0, {".config/c.txt"}, {".config"}},
      {"COPY *.* dst", "", 0, {"dst/.bashrc", "dst/.hidden.txt"}, {"dst/a.txt", "dst/B.TXT"}},
      {"COPY sub dst", "", 0, {"dst/.x"}, {"dst/y.txt"}},
      {"COPY .p* dst", "", 0, {"dst/.bashrc"}, {"dst/.profile"}},
      {"REN *.txt *.bak", "", 0, {"a.txt", ".hidden.bak"}, {"a.bak", ".hidden.txt"}},
      {"TYPE *.txt", "", 0, {}, {}, "a.txt", ".hidden.txt"},
      {"DIR", "", 0, {}, {}, "a.txt", ".bashrc"},
      {"DIR /W", "", 0, {}, {}, "a.txt", ".config"},
      {"DIR *.txt", "", 0, {}, {}, "a.txt", ".hidden.txt"},
      {"DIR /A", "", 0, {}, {}, ".bashrc", ""},
      {"DIR /A /W", "", 0, {}, {}, "[.config]", ""},
      {"DIR *.txt /A", "", 0, {}, {}, ".hidden.txt", ""},
      {"DIR .*", "", 0, {}, {}, ".profile", "a.txt"},
  };
  for (const LineCase& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    MakeHome();
    Check(c, RunWith(c));
  }
}

TEST_F(DiskRulesTest, TheInterpretersOwnTemporaryIsNotListed) {
  Write("a.txt", "a");
  Result r = Run("DIR > list.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string list = ReadFile(P("list.txt"));
  EXPECT_THAT(list, HasSubstr("a.txt"));
  EXPECT_THAT(list, Not(HasSubstr(".dircmd-")));
  r = Run("DIR /W > list.txt");
  EXPECT_THAT(ReadFile(P("list.txt")), Not(HasSubstr(".dircmd-")));
}

// ---- read-only files ----

TEST_F(DiskRulesTest, AFileItsOwnerMayNotWriteIsKept) {
  struct Case {
    LineCase run;
    const char* err;        // in what it says; nullptr: the DOS path of the file refused
    const char* roContent;  // ro.txt afterwards
  } cases[] = {
      {{"DEL ro.txt", "", 1, {}, {"ro.txt"}}, "Access denied - ro.txt\n", "old"},
      {{"DEL RO.TXT", "", 1, {}, {"ro.txt"}}, "Access denied - ro.txt\n", "old"},
      // A mask goes on with the other files.
      {{"DEL *.txt", "", 1, {"a.txt", "z.txt"}, {"ro.txt"}}, "Access denied - ro.txt\n", "old"},
      {{"DEL *.*", "Y\n", 1, {"a.txt", "z.txt"}, {"ro.txt"}}, "Access denied - ro.txt\n", "old"},
      // A link is no read-only file: the link goes, its file stays.
      {{"DEL link", "", 0, {"link"}, {"ro.txt"}}, "", "old"},
      {{"COPY a.txt ro.txt", "", 1, {}, {"a.txt"}, "0 File(s) copied"}, nullptr, "old"},
      {{"COPY a.txt ro.txt /Y", "", 1, {}, {"a.txt"}, "0 File(s) copied"}, nullptr, "old"},
      {{"COPY a.txt link /Y", "", 1, {}, {"link"}, "0 File(s) copied"}, nullptr, "old"},
      {{"COPY *.txt sub", "", 1, {}, {"sub/a.txt", "sub/z.txt"}, "2 File(s) copied"},
       nullptr,
       "old"},
      {{"TYPE a.txt > ro.txt", "", 1, {}, {}}, "Access denied\n", "old"},
      {{"TYPE a.txt >> ro.txt", "", 1, {}, {}}, "Access denied\n", "old"},
      // DOS let a read-only file be renamed.
      {{"REN ro.txt kept.txt", "", 0, {"ro.txt"}, {"kept.txt"}}, "", nullptr},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("a.txt", "new");
    Write("z.txt", "zed");
    Write("ro.txt", "old");
    MakeDir("sub");
    Write("sub/ro.txt", "old");
    ASSERT_EQ(chmod(P("ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(P("sub/ro.txt").c_str(), 0444), 0);
    fs::create_symlink("ro.txt", P("link"));
    const Result r = RunWith(c.run);
    Check(c.run, r);
    if (c.err != nullptr) {
      EXPECT_THAT(r.err, HasSubstr(c.err)) << c.run.line;
      if (*c.err == '\0') {
        EXPECT_EQ(r.err, "") << c.run.line;
      }
    } else {
      EXPECT_THAT(r.err, HasSubstr("Access denied - " + DosDir())) << c.run.line;
    }
    if (c.roContent != nullptr) {
      EXPECT_EQ(ReadFile(P("ro.txt")), c.roContent) << c.run.line;
    }
    EXPECT_EQ(ReadFile(P("sub/ro.txt")), "old") << c.run.line;
  }
}

TEST_F(DiskRulesTest, AFileTheUserMayNotWriteIsKept) {
  if (!AsAnotherUser()) GTEST_SKIP() << "needs root to run dircmd as another user";
  Write("theirs.txt", "theirs");  // root's, writable by its owner alone
  ASSERT_EQ(chmod(P("theirs.txt").c_str(), 0644), 0);
  Write("a.txt", "mine");
  ASSERT_EQ(chown(P("a.txt").c_str(), kNobody, kNogroup), 0);
  const LineCase cases[] = {
      {"DEL theirs.txt", "", 1, {}, {"theirs.txt"}},
      {"DEL *.txt", "", 1, {"a.txt"}, {"theirs.txt"}},
  };
  for (const LineCase& c : cases) {
    Result r = RunWith(c);
    Check(c, r);
    EXPECT_EQ(r.err, "Access denied - theirs.txt\n") << c.line;
    EXPECT_EQ(ReadFile(P("theirs.txt")), "theirs");
  }
  Write("a.txt", "mine");
  Result r = Run("COPY a.txt theirs.txt /Y");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Access denied - " + DosDir() + "\\theirs.txt\n");
  EXPECT_EQ(ReadFile(P("theirs.txt")), "theirs");
}

// ---- device names ----

TEST_F(DiskRulesTest, ANameOnTheDiskIsNeverTakenForADevice) {
  const LineCase cases[] = {
      {"COPY m.txt NUL", "", 0, {}, {"NUL/m.txt", "m.txt"}, "1 File(s) copied"},
      {"COPY m.txt nul", "", 0, {}, {"NUL/m.txt"}},
      {"COPY m.txt C:NUL", "", 0, {}, {"NUL/m.txt"}},
      {"COPY m.txt CON", "", 0, {}, {"CON/m.txt"}, "", "moved data"},
      {"TYPE m.txt > nul", "", 1, {}, {"NUL/inside.txt"}},
      // Where no such name is on the disk, the devices stay; so does a name with a colon,
      // which no DOS file has.
      {"COPY m.txt NUL:", "", 0, {"NUL/m.txt"}, {"m.txt"}, "1 File(s) copied"},
      {"COPY m.txt sub\\NUL", "", 0, {"sub/NUL"}, {"m.txt"}, "1 File(s) copied"},
      {"TYPE m.txt > sub\\nul", "", 0, {"sub/nul"}, {}},
  };
  for (const LineCase& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("m.txt", "moved data");
    MakeDir("NUL");
    MakeDir("CON");
    MakeDir("sub");
    Write("NUL/inside.txt", "in");
    const Result r = RunWith(c);
    Check(c, r);
    if (c.kept.size() > 0 && std::string(c.kept[0]).find("/m.txt") != std::string::npos) {
      EXPECT_EQ(ReadFile(P(c.kept[0])), "moved data") << c.line;
    }
  }
}

// A target whose name COPY makes from a source's (a directory or a mask as target) is
// never a device, FIFO or socket: the copy would go nowhere and a move would then delete
// the only one. Named in full, a device is written.
TEST_F(DiskRulesTest, ADeviceMetByASourcesNameIsNotWritten) {
  struct Case {
    const char* line;
    int status;
    const char* out;
    std::vector<std::string> refused;  // DOS paths named by "Access denied"
    const char* fifoHolds;             // what box/fifo.txt's reader gets
  };
  const std::string box = DosDir() + "\\box\\";
  const Case cases[] = {
      {"COPY null C:\\dev", 1, "0 File(s) copied", {"C:\\dev\\null"}, ""},
      {"COPY fifo.txt box", 1, "0 File(s) copied", {box + "fifo.txt"}, ""},
      {"COPY sock.txt box", 1, "0 File(s) copied", {box + "sock.txt"}, ""},
      {"COPY link.txt box", 1, "0 File(s) copied", {box + "link.txt"}, ""},
      {"COPY *.txt box /Y",
       1,
       "1 File(s) copied",
       {box + "fifo.txt", box + "link.txt", box + "sock.txt"},
       ""},
      {"COPY *.txt box\\*.txt /Y",
       1,
       "1 File(s) copied",
       {box + "fifo.txt", box + "link.txt", box + "sock.txt"},
       ""},
      {"COPY a.txt C:\\dev\\null", 0, "1 File(s) copied", {}, ""},
      {"COPY a.txt NUL", 0, "1 File(s) copied", {}, ""},
      {"COPY a.txt box\\link.txt", 0, "1 File(s) copied", {}, ""},
      {"COPY a.txt box\\fifo.txt", 0, "1 File(s) copied", {}, "data"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    MakeDir("box");
    for (const char* name : {"null", "fifo.txt", "sock.txt", "link.txt", "a.txt"}) {
      Write(name, "data");
    }
    Write("box/a.txt", "old");
    ASSERT_EQ(mkfifo(P("box/fifo.txt").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", P("box/link.txt"));
    base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = P("box/sock.txt");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A reader, so a copy into the FIFO is taken, not waited on.
    base::UniqueFd fifo(open(P("box/fifo.txt").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(fifo.valid());

    const Result r = Run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.out)) << c.line;
    std::string said;
    for (const std::string& path : c.refused) said += "Access denied - " + path + "\n";
    EXPECT_EQ(r.err, said) << c.line;
    char got[64] = {};
    const ssize_t n = read(fifo.get(), got, sizeof got);
    EXPECT_EQ(std::string(got, static_cast<size_t>(std::max<ssize_t>(n, 0))), c.fifoHolds)
        << c.line;
    struct stat st {};
    ASSERT_EQ(lstat(P("box/fifo.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.line;
    ASSERT_EQ(lstat(P("box/sock.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << c.line;
    EXPECT_EQ(fs::read_symlink(P("box/link.txt")), "/dev/null") << c.line;
    if (c.status == 1 && std::string(c.line).find('*') != std::string::npos) {
      EXPECT_EQ(ReadFile(P("box/a.txt")), "data") << c.line;  // the file among them is copied
    }
  }
}

TEST_F(DiskRulesTest, MdRefusesTheNamesDosKeepsForDevices) {
  struct Case {
    const char* name;
    bool made;
  } cases[] = {
      {"NUL", false},   {"nul", false},      {"CON", false},         {"Prn", false},
      {"AUX", false},   {"COM1", false},     {"com9", false},        {"LPT1", false},
      {"lpt3", false},  {"CLOCK$", false},   {"NUL.TXT", false},     {"con.d", false},
      {"aux:", false},  {"sub\\PRN", false}, {"sub\\com2\\", false}, {"NULL", true},
      {"CONFIG", true}, {"COM10", true},     {"COM0", true},         {"LPT", true},
      {"xNUL", true},   {"sub\\lpt0", true}, {"AUXILIARY.D", true},
  };
  MakeDir("sub");
  for (const Case& c : cases) {
    Result r = Run(std::string("MD ") + c.name);
    EXPECT_EQ(r.status, c.made ? 0 : 1) << c.name;
    EXPECT_EQ(r.err, c.made ? "" : "Unable to create directory\n") << c.name;
    std::string host = c.name;
    std::replace(host.begin(), host.end(), '\\', '/');
    while (host.back() == '/' || host.back() == ':') host.pop_back();
    EXPECT_EQ(fs::is_directory(P(host)), c.made) << c.name;
  }
}

// ---- one voice ----

TEST_F(DiskRulesTest, OneMessageForOneCause) {
  Write("a.txt", "alpha");
  MakeDir("sub");
  fs::create_symlink("gone.txt", P("dangling"));
  const Failure cases[] = {
      {"DIR none.txt", "File not found\n"},
      {"DIR *.none", "File not found\n"},
      {"TYPE none.txt", "File not found - none.txt\n"},
      // A link whose file is gone is missing to every command.
      {"TYPE dangling", "File not found - dangling\n"},
      {"COPY dangling sub", "File not found - dangling\n"},
      {"MORE dangling", "File not found - dangling\n"},
      {"TYPE < dangling", "File not found\n"},
      // Paths in DOS form.
      {"TYPE \\", "Access denied - \\\n"},
      {"TYPE sub", "Access denied - sub\n"},
  };
  ExpectFailures(cases);
}

TEST_F(DiskRulesTest, PermissionIsNotAbsence) {
  if (!AsAnotherUser()) GTEST_SKIP() << "needs root to run dircmd as another user";
  MakeDir("locked");
  Write("locked/a.txt", "alpha");
  ASSERT_EQ(chmod(P("locked").c_str(), 0700), 0);  // root's alone
  MakeDir("unlisted");
  Write("unlisted/a.txt", "alpha");
  ASSERT_EQ(chmod(P("unlisted").c_str(), 0711), 0);  // may be entered, not read
  Write("secret.txt", "secret");
  ASSERT_EQ(chmod(P("secret.txt").c_str(), 0600), 0);
  Write("mine.txt", "mine");
  MakeDir("shut/empty");  // root's: nobody else may remove what is in it
  const Failure cases[] = {
      {"DIR locked", "Access denied\n"},
      {"DIR locked\\*.txt", "Access denied\n"},
      {"DIR locked\\a.txt", "Access denied\n"},
      {"DIR unlisted", "Access denied\n"},
      {"CD locked", "Access denied\n"},
      {"CD locked\\deeper", "Access denied\n"},
      {"TREE locked", "Access denied - locked\n"},
      {"TYPE locked\\a.txt", "Access denied - locked\\a.txt\n"},
      {"TYPE secret.txt", "Access denied - secret.txt\n"},
      {"TYPE locked\\x\\a.txt", "Access denied\n"},
      {"MORE secret.txt", "Access denied - secret.txt\n"},
      {"MORE < secret.txt", "Access denied\n"},
      {"COPY locked\\a.txt .", "Access denied\n"},
      {"COPY secret.txt copy.txt", "Access denied - secret.txt\n"},
      {"COPY mine.txt locked", "Access denied\n"},
      {"COPY mine.txt locked\\x\\a.txt", "Access denied\n"},
      {"DEL locked\\a.txt", "Access denied\n"},
      {"REN locked\\a.txt b.txt", "Access denied\n"},
      {"RD shut\\empty", "Access denied\n"},
      {"MD shut\\new", "Access denied\n"},
      {"MD locked\\new", "Access denied\n"},
  };
  ExpectFailures(cases);
  // A directory that may be entered gives each file by its name.
  Result r = Run("TYPE unlisted\\a.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "alpha");
  EXPECT_TRUE(fs::exists(P("locked/a.txt")));
}

}  // namespace
