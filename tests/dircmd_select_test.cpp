#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/base/host_path.h"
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

// Names of every kind that decides the order: case alone, bytes between the two alphabets,
// bytes above ASCII, long shared prefixes (past the part a sort key holds), prefixes of
// each other.
std::vector<std::string> MixedNames(size_t count, unsigned seed) {
  static const char* const kStems[] = {"",
                                       "a",
                                       "A",
                                       "Report-2024-annual-",
                                       "REPORT-2024-ANNUAL-",
                                       "report-2024-annual-summary-",
                                       "_",
                                       "[x]",
                                       "`q",
                                       "\xc3\xa4"};
  const std::string alphabet = "aAbBzZ09._-[`~\x7f\xc3\xa4";
  std::mt19937 random(seed);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    std::string name = kStems[random() % std::size(kStems)];
    for (size_t n = random() % 24; n > 0; --n) name += alphabet[random() % alphabet.size()];
    if (name.empty()) name = "e";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::shuffle(names.begin(), names.end(), random);
  return names;
}

// Enough names to fill several of the list's blocks, sorted by keys, come out exactly as a
// sort by the whole order puts them.
TEST(NameList, SortsAsListingOrderDoes) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{120000}}) {
    std::vector<std::string> names = MixedNames(count, static_cast<unsigned>(count));
    dircmd::NameList list;
    for (size_t i = 0; i < names.size(); ++i) {
      list.add(names[i], static_cast<unsigned char>(i % 2 ? DT_DIR : DT_REG));
    }
    list.index();
    ASSERT_EQ(list.size(), names.size());
    for (size_t i = 0; i < names.size(); i += 997) EXPECT_EQ(list.view(i), names[i]);
    std::vector<std::string> types(names);  // which type each name was added with
    for (size_t i = 0; i < names.size(); ++i) types[i] += i % 2 ? "/" : "";
    list.sort();
    std::sort(names.begin(), names.end(), dircmd::ListingOrder);
    std::vector<std::string> got;
    for (size_t i = 0; i < list.size(); ++i) {
      got.emplace_back(list.view(i));
      EXPECT_EQ(strlen(list.name(i)), list.length(i));
    }
    ASSERT_EQ(got, names) << count;
    std::set<std::string> typed(types.begin(), types.end());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_TRUE(typed.count(got[i] + (list.type(i) == DT_DIR ? "/" : ""))) << got[i];
    }
  }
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
  for (const Case& c : dirs) EXPECT_EQ(base::DirectoryOf(c.path), c.dir) << c.path;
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
