// COPY: to a file, into a directory and by mask; never onto itself; the overwrite question.
// The real dircmd on real files in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace testsupport;

TEST_F(DircmdTest, CopyToFileToDirectoryAndByMask) {
  Write("a.txt", "alpha");
  Write("b.TXT", "beta");
  Write("c.dat", "gamma");
  MakeDir("Backup");

  Result one = Run("COPY A.TXT copy.txt");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_THAT(one.out, HasSubstr("1 File(s) copied"));
  EXPECT_EQ(ReadFile(P("copy.txt")), "alpha");

  Result many = Run("COPY *.txt BACKUP");
  EXPECT_EQ(many.status, 0) << many.err;
  EXPECT_THAT(many.out, HasSubstr("3 File(s) copied"));
  EXPECT_EQ(ReadFile(P("Backup/copy.txt")), "alpha");
  EXPECT_EQ(ReadFile(P("Backup/a.txt")), "alpha");
  EXPECT_EQ(ReadFile(P("Backup/b.TXT")), "beta");
  EXPECT_FALSE(Exists("Backup/c.dat"));

  Result renamed = Run("COPY *.TXT BACKUP\\*.BAK");
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_EQ(ReadFile(P("Backup/a.BAK")), "alpha");
  EXPECT_EQ(ReadFile(P("Backup/b.BAK")), "beta");

  Result missing = Run("COPY *.XYZ BACKUP");
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("File not found"));
  EXPECT_THAT(missing.out, HasSubstr("0 File(s) copied"));

  // No temporary file is left anywhere.
  for (auto& e : fs::recursive_directory_iterator(dir_)) {
    EXPECT_THAT(e.path().filename().string(), Not(HasSubstr(".dircmd-"))) << e.path();
  }
}

TEST_F(DircmdTest, CopyNeverOntoItselfAndNeverSeveralIntoOne) {
  Write("a.txt", "alpha");
  Write("b.txt", "beta");
  ASSERT_EQ(link(P("a.txt").c_str(), P("hard.txt").c_str()), 0);
  MakeDir("sub");
  Write("sub/A.TXT", "other");
  const std::string before = Snapshot();
  for (std::string line :
       {"COPY a.txt a.txt", "COPY a.txt A.TXT", "COPY A.TXT hard.txt /Y", "COPY a.txt",
        "COPY a.txt .\\sub\\..\\A.Txt", "COPY a.txt *.TXT /Y", "COPY sub\\a.txt SUB\\*.* /Y"}) {
    Result r = Run(line);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_THAT(r.err, HasSubstr("File cannot be copied onto itself")) << line;
  }
  // One target file, or a target mask that gives several sources the same name.
  for (std::string line :
       {"COPY *.txt joined.txt", "COPY *.txt X.* /Y", "COPY a.txt+b.txt joined.txt"}) {
    Result several = Run(line);
    EXPECT_EQ(several.status, 1) << line;
    EXPECT_THAT(several.err, HasSubstr("one file")) << line << ": " << several.err;
  }
  // An existing name in another case is the file a DOS name finds: no second file beside it.
  Result other = Run("COPY a.txt SUB");
  EXPECT_EQ(other.status, 1);
  EXPECT_THAT(other.err, HasSubstr("Overwrite"));
  EXPECT_EQ(Snapshot(), before);  // nothing truncated, nothing made
}

TEST_F(DircmdTest, CopyAsksBeforeOverwritingAndRenamesIntoPlace) {
  Write("new.txt", "new content");
  Write("old.txt", "old content");

  // No terminal to answer: nothing is overwritten.
  Result unanswered = Run("COPY new.txt old.txt");
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_THAT(unanswered.err, HasSubstr("Overwrite"));
  EXPECT_EQ(ReadFile(P("old.txt")), "old content");

  PtyResult no = RunPty({"/C", "COPY new.txt OLD.TXT"}, {"n"});
  EXPECT_EQ(no.keyWaits, 1);
  EXPECT_EQ(ReadFile(P("old.txt")), "old content");

  PtyResult yes = RunPty({"/C", "COPY new.txt OLD.TXT"}, {"y"});
  EXPECT_EQ(yes.status, 0) << yes.screen;
  EXPECT_THAT(yes.screen, HasSubstr("(Yes/No/All)? Y"));
  EXPECT_EQ(ReadFile(P("old.txt")), "new content");

  Write("old.txt", "again");
  Result forced = Run("COPY new.txt old.txt /Y");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadFile(P("old.txt")), "new content");
  struct stat st {};
  ASSERT_EQ(stat(P("new.txt").c_str(), &st), 0);
  struct stat copy {};
  ASSERT_EQ(stat(P("old.txt").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mtime, st.st_mtime);  // the date travels with the file
}

// A source left uncopied fails the line, even when another was copied: the program's move
// deletes the sources only after a copy that succeeded.
TEST_F(DircmdTest, CopyFailsWhenAnySourceIsLeftUncopied) {
  struct Case {
    const char* key;  // the answer to the overwrite question
    int status;
    const char* existing;  // the target's content afterwards
    const char* report;
  } cases[] = {{"n", 1, "old", "1 File(s) copied"}, {"y", 0, "b", "2 File(s) copied"}};
  for (const Case& c : cases) {
    MakeDir("src");
    MakeDir("dst");
    Write("src/a.txt", "a");
    Write("src/b.txt", "b");
    Write("dst/b.txt", "old");
    PtyResult r = RunPty({"/C", "COPY SRC\\*.TXT DST"}, {c.key});
    EXPECT_EQ(r.status, c.status) << c.key << r.screen;
    EXPECT_EQ(r.keyWaits, 1) << c.key;
    EXPECT_EQ(ReadFile(P("dst/a.txt")), "a") << c.key;
    EXPECT_EQ(ReadFile(P("dst/b.txt")), c.existing) << c.key;
    EXPECT_THAT(r.screen, HasSubstr(c.report)) << c.key << r.screen;
    fs::remove_all(P("src"));
    fs::remove_all(P("dst"));
  }
}

TEST_F(DircmdTest, OverwriteQuestionNamesTheTargetAsDosDoesAndReadsAPipedAnswer) {
  struct Case {
    std::string input;  // standard input, a pipe
    int status;
    const char* t1;  // sub\t1 afterwards
    const char* t2;  // sub\t2 afterwards
    const char* echoed;
  } cases[] = {
      {"Y\n", 1, "new1", "old2", "? Y\n"},       {"y\ny\n", 0, "new1", "new2", "? Y\n"},
      {"yes\nno\n", 1, "new1", "old2", "? N\n"}, {"n\nY", 1, "old1", "new2", "? Y\n"},
      {"A\n", 0, "new1", "new2", "? A\n"},       {"x\n\n  a\n", 0, "new1", "new2", "? A\n"},
      {"", 1, "old1", "old2", "? \n"},
  };
  for (const Case& c : cases) {
    MakeDir("sub");
    Write("t1", "new1");
    Write("t2", "new2");
    Write("sub/t1", "old1");
    Write("sub/t2", "old2");
    Result r = RunArgs({"/C", "COPY T? SUB"}, true, &c.input);
    EXPECT_EQ(r.status, c.status) << c.input << r.err;
    EXPECT_EQ(ReadFile(P("sub/t1")), c.t1) << c.input;
    EXPECT_EQ(ReadFile(P("sub/t2")), c.t2) << c.input;
    const std::string question = "Overwrite " + DosDir() + "\\sub\\t1 (Yes/No/All)? ";
    EXPECT_EQ(r.err.rfind(question, 0), 0u) << c.input << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.echoed)) << c.input << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr(dir_))) << "a host path: " << r.err;
    fs::remove_all(P("sub"));
  }
  // On a terminal a key that is no character answers nothing: Up is not All.
  Write("new.txt", "new");
  Write("old.txt", "old");
  PtyResult keys = RunPty({"/C", "COPY new.txt old.txt"}, {kUp, "\x1b[1;2A", "n"});
  EXPECT_EQ(keys.keyWaits, 3) << keys.screen;
  EXPECT_EQ(ReadFile(P("old.txt")), "old");
  EXPECT_THAT(keys.screen, HasSubstr("Overwrite " + DosDir() + "\\old.txt (Yes/No/All)? N"))
      << keys.screen;
}

}  // namespace
