/*
 * Checks the runtime's numbered files against real files in a temporary directory, and the table
 * that turns DOS errors into error numbers. A file is opened under a number for input or output,
 * numbers are read from or written to it as text, and CloseAllFiles frees every number at once.
 * Input is read ahead in buffers of 128 bytes and ends at a short read or an end mark (0x1A),
 * after which reading raises 62. Failures reach the tests as error numbers through ErrorOf and
 * RaisedError, and a number must be closed before it can be opened again.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/doserrors.h"
#include "runtime/runtime.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/headless_runtime.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RaisedError;

// Any free number would do; tests that need several files use 1, 2 or 21.
constexpr int kFile = 20;

// Gives each test a fresh runtime and an empty directory, with helpers that prepare and inspect
// files without going through the runtime.
class FilesTest : public ::testing::Test {
 protected:
  ~FilesTest() override {
    // Handles first, so that nothing is left open when the directory goes.
    try {
      // Closing can raise an error, which arrives as an exception. It is swallowed because an
      // exception that leaves a destructor ends the whole process.
      rt().files.CloseAllFiles();
    } catch (const rt::PlaceJump&) {
    }
  }

  rt::Runtime& rt() { return machine_.rt; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Put(const std::string& name, const std::string& bytes) const {
    testsupport::WriteFile(Path(name), bytes);
  }
  std::string Contents(const std::string& name) const { return testsupport::ReadFile(Path(name)); }

  // The error number `step` raised, or 0 when it returned.
  int ErrorOf(const std::function<void()>& step) { return RaisedError(rt(), step).value_or(0); }

  // Opens `bytes` as file 20 and reads numbers until the end of the data: the values read,
  // and whether the read after the last one raised 62.
  std::vector<double> ReadAll(const std::string& bytes, bool& endedWith62,
                              std::size_t limit = 100000) {
    Put("DATA", bytes);
    rt().files.OpenFile("I", kFile, Path("DATA"));
    std::vector<double> values;
    endedWith62 = false;
    // The limit stops a reader that never reaches the end. In that case endedWith62 stays false
    // and the caller's check fails.
    while (values.size() < limit) {
      double value = 0;
      std::optional<int> error = RaisedError(rt(), [&] { value = rt().files.ReadNumber(kFile); });
      if (error) {
        // Any other error stops the loop too, but leaves the flag false.
        endedWith62 = *error == rt::err::InputPastEnd;
        break;
      }
      values.push_back(value);
    }
    // Frees number 20, so that a test can call this once per case.
    rt().files.CloseAllFiles();
    return values;
  }

  // Members go in reverse order, so tmp_ is destroyed while machine_ still exists; this is why the
  // destructor closes the files itself. dir_ is made from tmp_ and must be declared after it.
  testsupport::HeadlessRuntime machine_;
  testsupport::TempDir tmp_{"dirmgr-files"};
  const std::string dir_ = tmp_.path().string();
};

// The file's bytes and the numbers they must yield, in order.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<double> values;  // then error 62
};

// Literals are split after \x1A because a hex escape takes in every hex digit that follows, so
// "\x1A9" would not be the mark and a 9. The case with a NUL byte passes its length, as the string
// would otherwise stop at the NUL.
std::vector<ReadCase> ReadCases() {
  // A comma, a blank, a CR or a LF ends an item, and text that does not begin as a number counts
  // as 0. In "1\r\r2" the first CR ends the 1 and the second ends an empty item, which gives 1, 0,
  // 2. A LF takes one CR and further LFs with it, so "1\n\r\n\n2" has no empty item. Blanks before
  // an item are skipped, but a tab is not: "\t9" reads as 0.
  return {
      {"digit, CR, LF", "2\r\n", {2}},
      {"no line end", "9", {9}},
      {"blanks around", "  3  \r\n", {3}},
      {"empty file", "", {}},
      {"blanks only", "     ", {}},
      {"end mark first",
       "\x1A"
       "9\r\n",
       {}},
      {"end mark hides the rest",
       "9\x1A"
       "5\r\n",
       {9}},
      {"end mark right after the line",
       "9\r\n\x1A"
       "5\r\n",
       {9}},
      {"commas", "1,2,3", {1, 2, 3}},
      {"blank between items", "1 2", {1, 2}},
      {"blanks, tabs and quotes before the comma", "1 \t\"\" ,2", {1, 2}},
      {"CR then any number of LF", "1\r\n\n\n2", {1, 2}},
      {"LF alone", "1\n2", {1, 2}},
      {"LF, CR", "1\n\r2", {1, 2}},
      {"LF, CR, LFs", "1\n\r\n\n2", {1, 2}},
      {"LF, LFs", "1\n\n\n2", {1, 2}},
      {"second CR is an empty item", "1\r\r2", {1, 0, 2}},
      {"LF, CR, CR", "1\n\r\r2", {1, 0, 2}},
      {"empty first line", "\r\n5", {0, 5}},
      {"empty item before a comma", ",5", {0, 5}},
      {"letters", "abc\r\n7", {0, 7}},
      {"a tab is part of the item", "\t9", {0}},
      {"quotes are part of the item", "\"5\"", {0}},
      {"plus sign and decimals", "+9.00,x", {9, 0}},
      {"radix form", "&HA\r\n", {10}},
      {"exponent", "25E-1\r\n", {2.5}},
      {"conversion stops inside the item", "7xyz 8", {7, 8}},
      {"NUL byte ends the number", std::string("4\0,5", 4), {4, 5}},
  };
}

TEST_F(FilesTest, ReadsItemsAndSeparators) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    bool endedWith62 = false;
    EXPECT_EQ(ReadAll(c.bytes, endedWith62), c.values);
    EXPECT_TRUE(endedWith62);
  }
}

TEST_F(FilesTest, ItemsAreCutAtTwoHundredFiftyFiveCharacters) {
  // Together with the leading 7 this makes exactly 255 characters, the longest item.
  const std::string x254(254, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<double> values;
  };
  // After an item that ends normally, blanks, tabs and quotes are skipped, but after a cut they
  // belong to the next item. So "\"5" and "\t5" read as 0, while " 5" still gives 5 because
  // leading blanks never count. A line end right after a full item belongs to it and adds no empty
  // item. The 300 ones become items of 255 and 45 digits, both read as 0.
  const Case cases[] = {
      // The cut item takes nothing after it: the rest is the next item.
      {"cut, rest is a number", "7" + x254 + "42\r\n6", {7, 42, 6}},
      {"cut right before a blank", "7" + x254 + " 5", {7, 5}},
      {"cut before a quote", "7" + x254 + "\"5", {7, 0}},
      {"cut before a tab", "7" + x254 + "\t5", {7, 0}},
      {"cut, rest ends at a line end", "7" + x254 + "y\r\n5", {7, 0, 5}},
      {"exactly the limit, then a line end", "7" + x254 + "\r\n5", {7, 5}},
      {"shorter item ends normally", "7" + std::string(253, 'x') + "\r\n5", {7, 5}},
      {"many digits are no number", std::string(300, '1'), {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool endedWith62 = false;
    EXPECT_EQ(ReadAll(c.bytes, endedWith62), c.values);
    EXPECT_TRUE(endedWith62);
  }
}

TEST_F(FilesTest, ReadsAheadOneHundredTwentyEightBytes) {
  // Blanks that run over the first buffer are skipped into the next one.
  Put("DATA", std::string(126, ' ') + "123,4" + std::string(200, 'z'));
  rt().files.OpenFile("I", kFile, Path("DATA"));
  ASSERT_EQ(rt().files.table().size(), 1u);
  // The first buffer is filled by opening the file, before any number is asked for.
  EXPECT_EQ(rt().files.table()[0].bytes, 128u);
  EXPECT_EQ(rt().files.ReadNumber(kFile), 123);
  // The first buffer ends after 126 blanks and "12"; the 3 comes from the second one, so the
  // number is put together across the border.
  EXPECT_EQ(rt().files.table()[0].bytes, 256u);
  EXPECT_EQ(rt().files.ReadNumber(kFile), 4);
}

TEST_F(FilesTest, DataEndsAtTheFirstShortRead) {
  // What is added to the file after the read-ahead came up short is never seen.
  Put("DATA", "5");
  rt().files.OpenFile("I", kFile, Path("DATA"));
  std::ofstream(Path("DATA"), std::ios::binary | std::ios::app) << "7\r\n8";
  // Opening got one byte where 128 were asked for, which settles the end of the data. A second
  // look at the file would have read 57.
  EXPECT_EQ(rt().files.ReadNumber(kFile), 5);
  EXPECT_EQ(ErrorOf([&] { rt().files.ReadNumber(kFile); }), rt::err::InputPastEnd);
}

// The mark is byte 201 and so lies in the second buffer. It directly follows a comma, and that
// adds no empty item at the end.
TEST_F(FilesTest, EndMarkInALaterBuffer) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "1,";  // 200 bytes
  bytes +=
      "\x1A"
      "5,5,5";
  bool endedWith62 = false;
  EXPECT_EQ(ReadAll(bytes, endedWith62), std::vector<double>(100, 1));
  EXPECT_TRUE(endedWith62);
}

// The first read is full, so the end shows only when the next one brings nothing; the 8 in the
// last byte must still be delivered.
TEST_F(FilesTest, FileOfExactlyOneBuffer) {
  std::string bytes(127, ' ');
  bytes += '8';
  bool endedWith62 = false;
  EXPECT_EQ(ReadAll(bytes, endedWith62), std::vector<double>{8});
  EXPECT_TRUE(endedWith62);
}

TEST_F(FilesTest, BinaryJunkEndsWithErrorSixtyTwo) {
  // A fixed seed gives the same bytes on every run, so a failing round can be repeated.
  std::mt19937 random(2024);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string bytes(4096 + round * 97, '\0');
    for (char& b : bytes) {
      b = static_cast<char>(random() % 256);
      if (b == '\x1A') b = ',';  // keep the whole file in play
    }
    bool endedWith62 = false;
    // Each item uses up at least one byte, so there can be no more values than bytes. The limit is
    // one higher to let a reader that breaks this rule be caught by the comparison below.
    std::vector<double> values = ReadAll(bytes, endedWith62, bytes.size() + 1);
    EXPECT_TRUE(endedWith62);
    EXPECT_LE(values.size(), bytes.size());
  }
}

TEST_F(FilesTest, HugeFileWithoutLineEnd) {
  std::string bytes(3 * 1024 * 1024, '5');
  bytes += ",7";
  bool endedWith62 = false;
  std::vector<double> values = ReadAll(bytes, endedWith62);
  // 255-character items of fives, each too many digits, then the short tail item and 7.
  ASSERT_EQ(values.size(), bytes.size() / 255 + 2);
  EXPECT_EQ(values.back(), 7);
  EXPECT_TRUE(endedWith62);
}

// Reading yields a double and accepts 1E39. The overflow is noted when the value is stored as a
// single and raised only by RaisePendingArithmetic.
TEST_F(FilesTest, NumberBeyondSingleRangeOverflowsWhenStored) {
  Put("DATA", "1E39\r\n");
  rt().files.OpenFile("I", kFile, Path("DATA"));
  double value = rt().files.ReadNumber(kFile);
  EXPECT_GT(value, static_cast<double>(FLT_MAX));
  std::optional<int> error = RaisedError(rt(), [&] {
    rt::StoreSingle(rt(), value);
    rt().trap.RaisePendingArithmetic();
  });
  EXPECT_EQ(error, rt::err::Overflow);
}

TEST_F(FilesTest, WritesTheNumberFormatWithoutBlanks) {
  struct Case {
    double value;
    const char* bytes;
  };
  const Case cases[] = {{9, "9\r\n"},   {2, "2\r\n"},         {0, "0\r\n"},
                        {-1, "-1\r\n"}, {12345, "12345\r\n"}, {2.5, "2.5\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Opening for output empties the file, so each case sees only its own bytes.
    rt().files.OpenFile("O", kFile, Path("CONFIG.DTA"));
    rt().files.WriteNumber(kFile, c.value);
    // The number is written bare; the CR and LF come from ending the record.
    rt().files.EndRecord(kFile);
    EXPECT_EQ(Contents("CONFIG.DTA"), c.bytes) << "written at once, before closing";
    rt().files.CloseAllFiles();
    EXPECT_EQ(Contents("CONFIG.DTA"), c.bytes) << "closing adds nothing";
  }
}

TEST_F(FilesTest, WrittenFileReadsBack) {
  // The mode letter may be in lower case, here and for the input below.
  rt().files.OpenFile("o", kFile, Path("CONFIG.DTA"));
  rt().files.WriteNumber(kFile, 9);
  rt().files.EndRecord(kFile);
  rt().files.CloseAllFiles();
  rt().files.OpenFile("i", kFile, Path("CONFIG.DTA"));
  EXPECT_EQ(rt().files.ReadNumber(kFile), 9);
  EXPECT_EQ(ErrorOf([&] { rt().files.ReadNumber(kFile); }), rt::err::InputPastEnd);
}

TEST_F(FilesTest, OutputEmptiesTheFileAtOnce) {
  Put("CONFIG.DTA", "9\r\n");
  // The whole word works like its letter. The file is already empty before anything is written or
  // closed.
  rt().files.OpenFile("OUTPUT", kFile, Path("CONFIG.DTA"));
  EXPECT_EQ(fs::file_size(Path("CONFIG.DTA")), 0u);
}

TEST_F(FilesTest, NamesAreFoundWithoutRegardToCase) {
  Put("CONFIG.DTA", "2\r\n");
  rt().files.OpenFile("I", kFile, Path("config.dta"));
  EXPECT_EQ(rt().files.ReadNumber(kFile), 2);
  rt().files.CloseAllFiles();
  // Opening for output must find the existing file under its own spelling. Creating a second one
  // beside it would leave two directory entries, which the count at the end would show.
  rt().files.OpenFile("O", kFile, Path("Config.Dta"));
  rt().files.WriteNumber(kFile, 0);
  rt().files.CloseAllFiles();
  // There is no line end because the record was never ended.
  EXPECT_EQ(Contents("CONFIG.DTA"), "0");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, OpenFileErrors) {
  Put("CONFIG.DTA", "9\r\n");
  fs::create_directory(Path("SUB"));
  struct Case {
    const char* mode;
    std::string name;
    int error;
  };
  // The mode is checked before the name: a bad mode with an empty name gives BadFileMode. A
  // missing last part of the path is FileNotFound for input, while a missing directory before it
  // is PathNotFound in both modes.
  const Case cases[] = {
      {"", Path("CONFIG.DTA"), rt::err::BadFileMode},
      {"X", Path("CONFIG.DTA"), rt::err::BadFileMode},
      {"A", Path("CONFIG.DTA"), rt::err::BadFileMode},
      {"R", Path("CONFIG.DTA"), rt::err::BadFileMode},
      {"B", Path("CONFIG.DTA"), rt::err::BadFileMode},
      {" I", Path("CONFIG.DTA"), rt::err::BadFileMode},
      {"X", "", rt::err::BadFileMode},
      {"I", "", rt::err::BadFileName},
      {"O", "", rt::err::BadFileName},
      {"I", Path("MISSING.DTA"), rt::err::FileNotFound},
      {"I", Path("NODIR/CONFIG.DTA"), rt::err::PathNotFound},
      {"O", Path("NODIR/CONFIG.DTA"), rt::err::PathNotFound},
      {"I", Path("CONFIG.DTA/X"), rt::err::PathNotFound},  // through a regular file
      {"O", Path("CONFIG.DTA/X"), rt::err::PathNotFound},
      {"I", Path("SUB"), rt::err::PathFileAccess},  // a directory
      {"O", Path("SUB"), rt::err::PathFileAccess},
      {"I", "A:\\CONFIG.DTA", 71},  // drive not ready
      {"O", "B:CONFIG.DTA", 71},
      {"I", "Q:\\CONFIG.DTA", rt::err::FileNotFound},  // invalid drive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode \"") + c.mode + "\" name \"" + c.name + "\"");
    EXPECT_EQ(ErrorOf([&] { rt().files.OpenFile(c.mode, kFile, c.name); }), c.error);
    // A failed open must not leave an entry behind, or the next case would meet FileAlreadyOpen
    // instead of its own error.
    EXPECT_TRUE(rt().files.table().empty());
    EXPECT_EQ(rt().dos().openHandles(), 0u);
  }
  EXPECT_EQ(Contents("CONFIG.DTA"), "9\r\n") << "a failed open touches nothing";
}

TEST_F(FilesTest, ReadOnlyDirectoryRefusesAccess) {
  // Root passes every permission check, so only an ordinary user sees the refusal.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  fs::create_directory(Path("LOCKED"));
  Put("LOCKED/CONFIG.DTA", "9");
  fs::permissions(Path("LOCKED/CONFIG.DTA"), fs::perms::owner_read);
  // Without write permission on the directory no file can be created in it, but the existing one
  // can still be reached. That one is refused because it is itself read-only.
  fs::permissions(Path("LOCKED"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(ErrorOf([&] { rt().files.OpenFile("O", kFile, Path("LOCKED/NEW.DTA")); }),
            rt::err::PathFileAccess);
  EXPECT_EQ(ErrorOf([&] { rt().files.OpenFile("O", kFile, Path("LOCKED/CONFIG.DTA")); }),
            rt::err::PathFileAccess);
  // Write permission has to come back, or the temporary directory could not be emptied.
  fs::permissions(Path("LOCKED"), fs::perms::owner_all);
  EXPECT_EQ(Contents("LOCKED/CONFIG.DTA"), "9");
}

TEST_F(FilesTest, NumberAlreadyOpen) {
  Put("CONFIG.DTA", "9\r\n");
  rt().files.OpenFile("I", kFile, Path("CONFIG.DTA"));
  EXPECT_EQ(ErrorOf([&] { rt().files.OpenFile("I", kFile, Path("CONFIG.DTA")); }),
            rt::err::FileAlreadyOpen);
  // The number is checked before the file is touched, so OTHER must not come into being.
  EXPECT_EQ(ErrorOf([&] { rt().files.OpenFile("O", kFile, Path("OTHER")); }),
            rt::err::FileAlreadyOpen);
  EXPECT_FALSE(fs::exists(Path("OTHER")));
  // An empty name is reported even though the number is taken: the name is checked before the
  // number.
  EXPECT_EQ(ErrorOf([&] { rt().files.OpenFile("I", kFile, ""); }), rt::err::BadFileName);
  // Another number is free.
  rt().files.OpenFile("O", 21, Path("OTHER"));
  EXPECT_EQ(rt().files.table().size(), 2u);
  rt().files.CloseAllFiles();
  EXPECT_EQ(Contents("CONFIG.DTA"), "9\r\n");
}

// A number that is not open and a file open in the other direction raise the same error. Number 3
// stays unopened throughout.
TEST_F(FilesTest, OperationsOnTheWrongFileRaiseFiftyFour) {
  Put("IN", "1,2");
  rt().files.OpenFile("I", 1, Path("IN"));
  rt().files.OpenFile("O", 2, Path("OUT"));
  struct Case {
    const char* name;
    std::function<void()> step;
  };
  rt::Files& files = rt().files;
  const Case cases[] = {
      {"read, not open", [&] { files.ReadNumber(3); }},
      {"read, output file", [&] { files.ReadNumber(2); }},
      {"write, not open", [&] { files.WriteNumber(3, 1); }},
      {"write, input file", [&] { files.WriteNumber(1, 1); }},
      {"end record, not open", [&] { files.EndRecord(3); }},
      {"end record, input file", [&] { files.EndRecord(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.step), rt::err::BadFileMode);
  }
  EXPECT_EQ(Contents("IN"), "1,2");
  EXPECT_EQ(Contents("OUT"), "");
  // The refused write and end of record must not have moved the reading position, so the first
  // item is still next.
  EXPECT_EQ(files.ReadNumber(1), 1) << "the input file was not disturbed";
}

TEST_F(FilesTest, ShortWriteRaisesSixtyOne) {
  rt().files.OpenFile("O", kFile, Path("FULL"));
  // The limit is set after the open, so that only the writes run into it.
  testsupport::FileSizeLimit full(0);
  EXPECT_EQ(ErrorOf([&] { rt().files.WriteNumber(kFile, 9); }), rt::err::DiskFull);
  // The line end is a write of its own and fails in the same way.
  EXPECT_EQ(ErrorOf([&] { rt().files.EndRecord(kFile); }), rt::err::DiskFull);
  // The count covers only bytes that reached the file, so two failed writes leave it at 0.
  EXPECT_EQ(rt().files.table()[0].bytes, 0u);
}

TEST_F(FilesTest, CloseAllFilesClosesEverythingAndAddsNothing) {
  rt().files.CloseAllFiles();  // nothing open: nothing happens
  Put("IN", "5");
  rt().files.OpenFile("I", 1, Path("IN"));
  rt().files.OpenFile("O", 2, Path("OUT"));
  rt().files.WriteNumber(2, 3);
  // Each open file holds one DOS handle.
  EXPECT_EQ(rt().dos().openHandles(), 2u);
  rt().files.CloseAllFiles();
  EXPECT_TRUE(rt().files.table().empty());
  EXPECT_EQ(rt().dos().openHandles(), 0u);
  EXPECT_EQ(Contents("IN"), "5");
  EXPECT_EQ(Contents("OUT"), "3");
  // The numbers are free again.
  rt().files.OpenFile("I", 2, Path("OUT"));
  EXPECT_EQ(rt().files.ReadNumber(2), 3);
}

// One failing close must not keep the other file open. The second entry and the handle count have
// to be cleared as well, and the error is still raised.
TEST_F(FilesTest, CloseFailureIsNumberedAndTheTableStillEmpties) {
  Put("IN", "5");
  rt().files.OpenFile("I", 1, Path("IN"));
  rt().files.OpenFile("I", 2, Path("IN"));
  // The first handle vanishes behind the runtime's back: its close fails (invalid handle).
  ASSERT_EQ(::close(rt().files.table()[0].handle), 0);
  // An invalid handle is DOS error 6, which the table at the end of the tests maps to 51.
  EXPECT_EQ(ErrorOf([&] { rt().files.CloseAllFiles(); }), 51);
  EXPECT_TRUE(rt().files.table().empty());
  EXPECT_EQ(rt().dos().openHandles(), 0u);
}

struct TableCase {
  host::DosError error;
  int number;
};

// The critical flag selects the table: code 2 is 53 as an ordinary error and 71 as a critical one.
// Codes without an entry of their own, such as 83 or -1, become 51 in either table.
TEST(ErrorNumberFor, OperatingSystemAndCriticalTables) {
  const TableCase cases[] = {
      {{0, false}, 51},  {{1, false}, 51},  {{2, false}, 53},  {{3, false}, 76},  {{4, false}, 67},
      {{5, false}, 75},  {{6, false}, 51},  {{7, false}, 51},  {{8, false}, 7},   {{9, false}, 51},
      {{10, false}, 51}, {{11, false}, 51}, {{12, false}, 51}, {{13, false}, 51}, {{14, false}, 51},
      {{15, false}, 53}, {{16, false}, 75}, {{17, false}, 74}, {{18, false}, 53}, {{19, false}, 51},
      {{83, false}, 51}, {{-1, false}, 51}, {{0, true}, 70},   {{1, true}, 57},   {{2, true}, 71},
      {{3, true}, 51},   {{4, true}, 72},   {{5, true}, 51},   {{6, true}, 72},   {{7, true}, 72},
      {{8, true}, 72},   {{9, true}, 27},   {{10, true}, 72},  {{11, true}, 72},  {{12, true}, 57},
      {{13, true}, 51},  {{14, true}, 51},  {{15, true}, 51},  {{16, true}, 51},  {{-1, true}, 51},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "code " << c.error.code << (c.error.critical ? " critical" : ""));
    EXPECT_EQ(rt::ErrorNumberFor(c.error), c.number);
  }
}

}  // namespace
