#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interpreter/select.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using dircmd::SelectFailure;
using dircmd::Selection;

TEST(ListingOrder, Table) {
  struct Case {
    const char* a;
    const char* b;
    bool before;
  } cases[] = {
      {"a", "B", true},     {"B", "a", false},    {"A", "a", true},  // same but for case: by bytes
      {"a", "A", false},    {"a", "a", false},    {"ab", "AB", false},
      {"Zed", "_x", true},  {"_x", "Zed", false},  // '_' after the letters
      {"a", "ab", true},    {"AB", "a", false},   {"", "a", true},
      {"x1", "X10", true},  {"x2", "X10", false},  // no number order
      {"\xe4", "z", false}, {"z", "\xe4", true},   // bytes above ASCII last
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dircmd::ListingOrder(c.a, c.b), c.before) << c.a << " / " << c.b;
  }
  // The order sorts: a list of names comes out as a listing shows them.
  std::vector<std::string> names = {"c.log", "_under", "b.txt", "Zed", "A.TXT", "a.txt", "sub"};
  std::sort(names.begin(), names.end(), dircmd::ListingOrder);
  EXPECT_EQ(names,
            (std::vector<std::string>{"A.TXT", "a.txt", "b.txt", "c.log", "sub", "Zed", "_under"}));
}

TEST(DeviceFor, Table) {
  struct Case {
    const char* path;
    const char* device;
  } cases[] = {
      {"NUL", "/dev/null"},
      {"nul:", "/dev/null"},
      {"C:\\TMP\\NUL", "/dev/null"},
      {"sub/nul", "/dev/null"},
      {"CON", "/dev/tty"},
      {"con:", "/dev/tty"},
      {"NULL", ""},
      {"CONFIG", ""},
      {"NUL\\x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dircmd::DeviceFor(c.path), c.device) << c.path;
}

TEST(HostPaths, DirectoryOfAndJoinPath) {
  struct Case {
    const char* path;
    const char* dir;
  } dirs[] = {{"a/b", "a"}, {"b", "."}, {"/b", "/"}, {"/a/b/c", "/a/b"}, {"a/", "a"}};
  for (const Case& c : dirs) EXPECT_EQ(dircmd::DirectoryOf(c.path), c.dir) << c.path;
  struct Join {
    const char* dir;
    const char* name;
    const char* path;
  } joins[] = {{".", "x", "x"}, {"/", "x", "/x"}, {"a", "x", "a/x"}, {"a/", "x", "a/x"}};
  for (const Join& j : joins) EXPECT_EQ(dircmd::JoinPath(j.dir, j.name), j.path) << j.dir;
}

// Select on a real directory, entered as the current one so that the arguments are the
// relative paths a user types.
class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    for (const char* name : {"b.txt", "A.TXT", "c.log", "Zed", "_under", "sub/inner.txt"}) {
      fs::create_directories((dir_ / name).parent_path());
      std::ofstream(dir_ / name) << name;
    }
    fs::create_directory(dir_ / "folder.txt");  // a directory whose name matches *.TXT
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(old_); }
  static std::string Names(const Selection& s) {
    std::string out;
    for (const dircmd::DirEntry& e : s.entries) out += (out.empty() ? "" : " ") + e.name;
    return out;
  }
  testsupport::TempDir tmp_{"dircmd-select"};
  const fs::path& dir_ = tmp_.path();
  fs::path old_;
};

TEST_F(SelectTest, Table) {
  struct Case {
    const char* arg;
    bool filesOnly;
    SelectFailure failure;
    const char* names;
    bool wildcard, whole;
  } cases[] = {
      {"*.TXT", true, SelectFailure::None, "A.TXT b.txt", true, false},
      {"*.txt", false, SelectFailure::None, "A.TXT b.txt folder.txt", true, false},
      {"*", false, SelectFailure::None, "A.TXT b.txt c.log folder.txt sub Zed _under", true, true},
      {"*.*", true, SelectFailure::None, "A.TXT b.txt c.log Zed _under", true, true},
      {"", true, SelectFailure::None, "A.TXT b.txt c.log Zed _under", true, true},
      {"?.*", true, SelectFailure::None, "A.TXT b.txt c.log", true, false},
      {"B.TXT", true, SelectFailure::None, "b.txt", false, false},  // found in any case
      {"sub", true, SelectFailure::None, "inner.txt", true, true},  // a directory: its entries
      {"SUB\\*.TXT", true, SelectFailure::None, "inner.txt", true, false},
      {"*.none", true, SelectFailure::None, "", true, false},
      {"nothing.txt", true, SelectFailure::FileNotFound, "", false, false},
      {"nodir\\*.txt", true, SelectFailure::PathNotFound, "", false, false},
      {"b.txt\\*", true, SelectFailure::PathNotFound, "", false, false},
  };
  for (const Case& c : cases) {
    Selection sel;
    EXPECT_EQ(dircmd::Select(c.arg, c.filesOnly, sel), c.failure) << c.arg;
    EXPECT_EQ(Names(sel), c.names) << c.arg;
    if (c.failure != SelectFailure::None) continue;
    EXPECT_EQ(sel.wildcard, c.wildcard) << c.arg;
    EXPECT_EQ(sel.wholeDirectory, c.whole) << c.arg;
  }
}

TEST_F(SelectTest, EntriesKeepTheTypeTheDirectoryTold) {
  Selection sel;
  ASSERT_EQ(dircmd::Select("*", false, sel), SelectFailure::None);
  ASSERT_EQ(sel.entries.size(), 7u);
  for (const dircmd::DirEntry& e : sel.entries) {
    const bool directory = fs::is_directory(dir_ / e.name);
    // A file system that does not tell types gives DT_UNKNOWN; one that does, the right one.
    if (e.type != DT_UNKNOWN) {
      EXPECT_EQ(e.type == DT_DIR, directory) << e.name;
    }
  }
  EXPECT_TRUE(fs::equivalent(sel.dir, dir_));
}

}  // namespace
