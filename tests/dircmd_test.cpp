// The real dircmd binary on real files in a temporary directory: through pipes where it
// must not find a terminal, on a pseudo-terminal where it reads keys.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dircmd_harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace dircmd_harness;

std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// The names that "DIR mask /W" shows, in order (none of them holds a blank).
std::vector<std::string> WideNames(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream in(out);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (++n <= 3 || line.find("File(s)") != std::string::npos ||
        line.find("Dir(s)") != std::string::npos) {
      continue;
    }
    std::istringstream words(line);
    std::string w;
    while (words >> w) names.push_back(w);
  }
  return names;
}

TEST_F(DircmdTest, DirListsVolumeDirectoryEntriesAndTotals) {
  Write("small.txt", "12345");
  Write("big.dat", std::string(1234567, 'x'));
  const std::string longName = "a name that is much longer than eight dot three.document";
  Write(longName, "");
  MakeDir("Sub");
  Result r = Run("DIR");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(" Volume in drive C", 0), 0u) << r.out;
  EXPECT_THAT(r.out, HasSubstr(" Directory of " + DosDir() + "\n"));
  EXPECT_THAT(r.out, HasSubstr("1,234,567 big.dat\n"));
  EXPECT_THAT(r.out, HasSubstr("5 small.txt\n"));
  EXPECT_THAT(r.out, HasSubstr("<DIR>          Sub\n"));
  EXPECT_THAT(r.out, HasSubstr(" " + longName + "\n"));  // shown whole
  EXPECT_THAT(r.out, HasSubstr("3 File(s)      1,234,572 bytes\n"));
  EXPECT_THAT(r.out, HasSubstr("1 Dir(s)"));
  EXPECT_THAT(r.out, HasSubstr(" bytes free\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("\r"))) << "a pipe gets LF line ends";
}

TEST_F(DircmdTest, DirWideAndTheProgramsLines) {
  MakeDir("Tools");
  Write("Tools/one.lzh", "1");
  Write("Tools/two.LZH", "2");
  Write("Tools/three.txt", "3");
  Write("arc.lzh", "a");
  Write("other.txt", "o");
  struct Case {
    std::string line;
    std::vector<std::string> names;
  } cases[] = {
      {"DIR/W", {"arc.lzh", "other.txt", "[Tools]"}},
      {"DIR *.LZH", {}},  // the long form; checked below
      {"DIR TOOLS/W", {"one.lzh", "three.txt", "two.LZH"}},
      {"DIR TOOLS\\*.LZH/W", {"one.lzh", "two.LZH"}},
      {"DIR " + DosDir() + "\\tools\\T*/W", {"three.txt", "two.LZH"}},
      {"DIR TOOLS\\/W", {"one.lzh", "three.txt", "two.LZH"}},  // an empty mask
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, 0) << c.line << r.err;
    if (c.line == "DIR *.LZH") {
      EXPECT_THAT(r.out, HasSubstr(" arc.lzh\n"));
      EXPECT_THAT(r.out, Not(HasSubstr("other")));
      continue;
    }
    EXPECT_EQ(WideNames(r.out), c.names) << c.line << "\n" << r.out;
  }
  Result none = Run("DIR *.ARJ");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "File not found\n");
  Result nowhere = Run("DIR NOWHERE\\*.*/W");
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_THAT(nowhere.err, HasSubstr("Path not found"));
}

// A listing of some thousand names that differ in case only, in the bytes between the two
// alphabets, or after a long common start comes out in the order of the names without regard
// to case, then by bytes, in the wide and the long form alike.
TEST_F(DircmdTest, LargeMixedCaseListingsKeepTheirOrder) {
  const char* const stems[] = {"a", "A", "Report-2024-annual-", "REPORT-2024-annual-", "_", "`"};
  const std::string alphabet = "aAbBzZ09._-`~";
  std::set<std::string> unique;
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    std::string name = stems[(seed >> 16) % std::size(stems)];
    for (unsigned n = (seed >> 8) % 20; n > 0; --n) {
      seed = seed * 1103515245 + 12345;
      name += alphabet[(seed >> 16) % alphabet.size()];
    }
    unique.insert(name);
  }
  for (const std::string& name : unique) Write(name, "");
  std::vector<std::string> expected(unique.begin(), unique.end());
  auto upper = [](std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
  };
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); });
  EXPECT_EQ(WideNames(Run("DIR /W").out), expected);
  std::vector<std::string> longForm;
  std::istringstream lines(Run("DIR").out);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 37 && line[2] == '-' && line[5] == '-') longForm.push_back(line.substr(37));
  }
  EXPECT_EQ(longForm, expected);
}

TEST_F(DircmdTest, WildcardsMatchLongNamesWithoutRegardToCase) {
  for (const char* n : {"README", "readme.txt", "Notes.TXT", "a.b.txt", "data.tar.gz", "x1.c",
                        "x22.c", ".hidden"}) {
    Write(n, "");
  }
  struct Case {
    const char* mask;
    std::set<std::string> names;
  } cases[] = {
      {"*.*", {"README", "readme.txt", "Notes.TXT", "a.b.txt", "data.tar.gz", "x1.c", "x22.c"}},
      {".*", {".hidden"}},  // a hidden file only by a mask that begins with a dot
      {"*.TXT", {"readme.txt", "Notes.TXT", "a.b.txt"}},
      {"README.*", {"README", "readme.txt"}},
      {"*.", {"README"}},
      {"x?.c", {"x1.c"}},
      {"X*.C", {"x1.c", "x22.c"}},
      {"*.gz", {"data.tar.gz"}},
      {"*ME*", {"README", "readme.txt"}},
      {"n?tes.txt", {"Notes.TXT"}},
  };
  for (const Case& c : cases) {
    Result r = Run(std::string("DIR ") + c.mask + " /W");
    std::vector<std::string> got = WideNames(r.out);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), c.names) << c.mask << "\n" << r.out;
  }
}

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

TEST_F(DircmdTest, DelByMaskAsksForEverythingAndReportsFileNotFound) {
  for (const char* n : {"a.tmp", "B.TMP", "keep.txt", "c.TmP"}) Write(n, n);
  MakeDir("sub");
  Result masked = Run("DEL *.TMP");
  EXPECT_EQ(masked.status, 0) << masked.err;
  EXPECT_FALSE(Exists("a.tmp"));
  EXPECT_FALSE(Exists("B.TMP"));
  EXPECT_FALSE(Exists("c.TmP"));
  EXPECT_TRUE(Exists("keep.txt"));

  Result missing = Run("DEL *.TMP");
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("File not found"));
  EXPECT_EQ(Run("DEL NOWHERE\\X.TXT").status, 1);

  // *.* asks; without an answer nothing goes.
  Result unanswered = Run("DEL *.*");
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_THAT(unanswered.err, HasSubstr("Are you sure (Y/N)?"));
  EXPECT_TRUE(Exists("keep.txt"));

  PtyResult no = RunPty({"/C", "DEL *.*"}, {"n"});
  EXPECT_EQ(no.status, 1);
  EXPECT_TRUE(Exists("keep.txt"));

  Write("more.txt", "m");
  PtyResult yes = RunPty({"/C", "DEL *.*"}, {"x", "y"});  // keys that are no answer are skipped
  EXPECT_EQ(yes.status, 0) << yes.screen;
  EXPECT_EQ(yes.keyWaits, 2);
  EXPECT_FALSE(Exists("keep.txt"));
  EXPECT_FALSE(Exists("more.txt"));
  EXPECT_TRUE(Exists("sub"));  // directories are not files
}

TEST_F(DircmdTest, DelOfOneNameTakesOnlyTheNameTheCaseRuleFinds) {
  Write("Foo.txt", "upper");
  Write("foo.txt", "lower");
  Result r = Run("DEL FOO.TXT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists("Foo.txt"));  // first in byte order
  EXPECT_TRUE(Exists("foo.txt"));
  Result exact = Run("DEL foo.txt");
  EXPECT_EQ(exact.status, 0);
  EXPECT_FALSE(Exists("foo.txt"));
}

TEST_F(DircmdTest, TypeShowsBytesExactly) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += "no newline at the end\n\nlf only\r\ncr lf\r";
  Write("bin.dat", bytes);
  Result r = Run("TYPE BIN.DAT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, bytes);

  Result missing = Run("TYPE NONE.TXT");
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("File not found"));

  // Neither form of redirection onto the source loses or grows it.
  Write("self.txt", "self");
  Result append = Run("TYPE self.txt >> SELF.TXT");
  EXPECT_EQ(append.status, 1);
  EXPECT_EQ(ReadFile(P("self.txt")), "self");
  Result replace = Run("TYPE self.txt > self.txt");
  EXPECT_EQ(replace.status, 0) << replace.err;
  EXPECT_EQ(ReadFile(P("self.txt")), "self");
}

TEST_F(DircmdTest, TreeShowsDirectoriesAndWithFilesTheirFiles) {
  MakeDir("top/alpha/deep");
  MakeDir("top/beta");
  Write("top/alpha/file.txt", "f");
  Write("top/root.txt", "r");
  Result ascii = Run("TREE TOP /A");
  EXPECT_EQ(ascii.status, 0) << ascii.err;
  EXPECT_EQ(ascii.out, "Directory PATH listing\n" + DosDir() + "\\top\n" +
                           "+---alpha\n"
                           "|   \\---deep\n"
                           "\\---beta\n");
  Result files = Run("TREE TOP /F");
  EXPECT_EQ(files.status, 0);
  EXPECT_EQ(files.out, "Directory PATH listing\n" + DosDir() + "\\top\n" +
                           "\u2502   root.txt\n"
                           "\u2502\n"
                           "\u251c\u2500\u2500\u2500alpha\n"
                           "\u2502   \u2502   file.txt\n"
                           "\u2502   \u2502\n"
                           "\u2502   \u2514\u2500\u2500\u2500deep\n"
                           "\u2514\u2500\u2500\u2500beta\n");
  MakeDir("empty");
  EXPECT_THAT(Run("TREE EMPTY").out, HasSubstr("No subfolders exist"));
  EXPECT_EQ(Run("TREE NOWHERE").status, 1);
}

// TREE of the current drive starts at the host's root, streams, and does not go into
// /proc, /sys or /dev. The test reads only the beginning and then ends the walk.
TEST_F(DircmdTest, TreeOfTheDriveStreamsFromTheRootAndSkipsKernelTrees) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(out[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    if (chdir(dir_.c_str()) != 0) _exit(120);
    Exec({"/C", "TREE"});
  }
  close(out[1]);
  std::string text;
  std::vector<std::string> lines;
  auto hasLine = [&](const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  };
  // Read until /proc has been passed (the listing is sorted, and "proc" comes early).
  const std::string procLine = "\u251c\u2500\u2500\u2500proc";
  char buf[4096];
  while (true) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    lines.clear();
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    auto it = std::find(lines.begin(), lines.end(), procLine);
    if (it != lines.end() && it + 2 < lines.end()) break;
  }
  close(out[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "C:\\");
  ASSERT_TRUE(hasLine(procLine)) << text.substr(0, 2000);
  for (const char* skipped : {"dev", "proc", "sys"}) {
    auto it =
        std::find(lines.begin(), lines.end(), std::string("\u251c\u2500\u2500\u2500") + skipped);
    if (it == lines.end() || it + 1 == lines.end()) continue;
    // The next line is a sibling at the top level, not a child of the skipped tree.
    EXPECT_TRUE((it + 1)->rfind("\u251c", 0) == 0 || (it + 1)->rfind("\u2514", 0) == 0)
        << skipped << " was entered: " << *(it + 1);
  }
}

// On the program's screen (the channel is there) only rows 1-24 scroll, so a page is 23
// lines and "-- More --" on the 24th: a 24th line would scroll the first away unseen. A VT
// terminal scrolls all its rows, and a page is 24 lines.
TEST_F(DircmdTest, MorePagesWithKeysFromTheTerminalAndStopsOnQ) {
  Write("long.txt", Lines(1, 60));
  struct Case {
    bool channel;
    int page;  // lines before each prompt
  } cases[] = {{true, 23}, {false, 24}};
  for (const Case& c : cases) {
    const std::string last = "line " + std::to_string(c.page);
    const std::string next = "line " + std::to_string(c.page + 1);
    PtyResult all = RunPty({"/C", "TYPE LONG.TXT|MORE"}, {" ", " "}, c.channel);
    EXPECT_EQ(all.status, 0) << all.screen;
    EXPECT_EQ(all.keyWaits, c.channel ? 2 : 0);  // two full screens, then the rest
    EXPECT_FALSE(all.starved);
    EXPECT_THAT(all.screen, HasSubstr("line 60")) << c.channel;
    size_t firstPrompt = all.screen.find("-- More --");
    ASSERT_NE(firstPrompt, std::string::npos) << c.channel;
    EXPECT_NE(all.screen.rfind(last + "\r", firstPrompt), std::string::npos) << c.channel;
    EXPECT_EQ(all.screen.find(next), all.screen.find(next, firstPrompt)) << c.channel;
    size_t secondPrompt = all.screen.find("-- More --", firstPrompt + 1);
    ASSERT_NE(secondPrompt, std::string::npos) << c.channel;
    const std::string secondLast = "line " + std::to_string(2 * c.page);
    EXPECT_NE(all.screen.rfind(secondLast + "\r", secondPrompt), std::string::npos) << c.channel;
    EXPECT_EQ(all.screen.find("-- More --", secondPrompt + 1), std::string::npos) << c.channel;

    PtyResult quit = RunPty({"/C", "TYPE long.txt | MORE"}, {"q"}, c.channel);
    EXPECT_EQ(quit.status, 0) << quit.screen;
    EXPECT_EQ(quit.keyWaits, c.channel ? 1 : 0);
    EXPECT_THAT(quit.screen, HasSubstr(last)) << c.channel;
    EXPECT_THAT(quit.screen, Not(HasSubstr(next))) << c.channel;
  }

  PtyResult redirected = RunPty({"/C", "MORE < long.txt"}, {"Q"});
  EXPECT_EQ(redirected.keyWaits, 1);
  EXPECT_THAT(redirected.screen, Not(HasSubstr("line 24")));

  // A short text needs no key at all, and TREE|MORE pages the tree the same way.
  Write("short.txt", Lines(1, 3));
  PtyResult shortText = RunPty({"/C", "TYPE short.txt|MORE"}, {});
  EXPECT_EQ(shortText.status, 0);
  EXPECT_EQ(shortText.keyWaits, 0);
  for (int i = 0; i < 40; ++i) MakeDir("t/d" + std::to_string(100 + i));
  PtyResult tree = RunPty({"/C", "TREE T|MORE"}, {"q"});
  EXPECT_EQ(tree.status, 0) << tree.screen;
  EXPECT_EQ(tree.keyWaits, 1);
  EXPECT_THAT(tree.screen, HasSubstr("d120"));
  EXPECT_THAT(tree.screen, Not(HasSubstr("d121")));
}

// Under the program's screen (the channel is there) a new row starts as soon as column 80 is
// written, so a line of exactly 80 columns, or a multiple, takes one row more than on a VT
// terminal. Either way nothing lands below the page's rows (23 there, 24 on a VT terminal)
// before "-- More --".
TEST_F(DircmdTest, MoreCountsTheRowsLongLinesTakeOnItsScreen) {
  struct Case {
    bool channel;
    size_t width;      // columns of every line, the number first
    int linesPerPage;  // lines shown before the first prompt
  } cases[] = {
      {true, 79, 23},  {true, 80, 12},  {true, 81, 11},  {true, 160, 8},
      {false, 79, 24}, {false, 80, 24}, {false, 81, 12}, {false, 160, 12},
  };
  for (const Case& c : cases) {
    std::string text;
    auto numbered = [&](int i) {
      std::string n = std::to_string(1000 + i);
      return n + std::string(c.width - n.size(), '.');
    };
    for (int i = 1; i <= 60; ++i) text += numbered(i) + "\r\n";
    Write("wide.txt", text);
    PtyResult r = RunPty({"/C", "TYPE wide.txt|MORE"}, {"q"}, c.channel);
    const std::string what = (c.channel ? "channel, " : "VT, ") + std::to_string(c.width);
    EXPECT_EQ(r.status, 0) << what << r.screen;
    size_t prompt = r.screen.find("-- More --");
    ASSERT_NE(prompt, std::string::npos) << what;
    EXPECT_NE(r.screen.rfind(numbered(c.linesPerPage), prompt), std::string::npos) << what;
    EXPECT_THAT(r.screen, Not(HasSubstr(numbered(c.linesPerPage + 1)))) << what;
  }
}

// A tab near the end of a row stops at the last column and never starts a new row itself;
// on the program's screen the character written in column 80 does.
TEST_F(DircmdTest, MoreTabAtTheEndOfARowStopsAtTheLastColumn) {
  struct Case {
    bool channel;
    const char* tail;  // after 75 columns
    int linesPerPage;
  } cases[] = {{false, "\tx", 24}, {true, "\t", 23}, {true, "\tx", 12}};
  for (const Case& c : cases) {
    std::string text;
    for (int i = 1; i <= 30; ++i) {
      std::string n = std::to_string(1000 + i);
      text += n + std::string(75 - n.size(), '.') + c.tail + "\r\n";
    }
    Write("tabs.txt", text);
    PtyResult r = RunPty({"/C", "TYPE tabs.txt|MORE"}, {"q"}, c.channel);
    const std::string first = std::to_string(1000 + c.linesPerPage) + ".";
    const std::string next = std::to_string(1001 + c.linesPerPage) + ".";
    size_t prompt = r.screen.find("-- More --");
    ASSERT_NE(prompt, std::string::npos) << r.screen;
    EXPECT_NE(r.screen.rfind(first, prompt), std::string::npos) << c.channel << c.tail;
    EXPECT_THAT(r.screen, Not(HasSubstr(next))) << c.channel << c.tail;
  }
}

// Ended by a signal while it waits for a key, dircmd leaves the terminal's modes as it found
// them. The test holds the terminal open so that its modes outlive dircmd.
TEST_F(DircmdTest, TerminalModesComeBackWhenASignalEndsTheKeyWait) {
  Write("long.txt", Lines(1, 30));
  for (int sig : {SIGTERM, SIGHUP}) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    int chan[2];
    ASSERT_EQ(pipe2(chan, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) ExecOnTerminal(slave, chan[1], {"/C", "MORE long.txt"});
    close(chan[1]);
    char k = 0;
    pollfd p{chan[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    ASSERT_EQ(read(chan[0], &k, 1), 1);
    EXPECT_EQ(k, 'K');
    kill(pid, sig);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFSIGNALED(wstatus)) << sig;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO)) << sig;
    close(chan[0]);
    close(slave);
    close(master);
  }
}

// dircmd on a pseudo-terminal whose output flags are `oflag`; the test holds the terminal
// open, so that its modes can be read after dircmd ends. `whileRunning` (when given) runs
// once the terminal's modes have left `oflag`, before anything is read from the terminal.
struct OnTerminal {
  std::string screen;
  int wstatus = 0;
  tcflag_t during = 0, after = 0;  // output flags while it ran (or at the start) and after
  tcflag_t lflagBefore = 0, lflagAfter = 0;
};

class TerminalLinesTest : public DircmdTest {
 protected:
  OnTerminal RunOnTerminal(const std::vector<std::string>& args, tcflag_t oflag,
                           const std::function<void(pid_t)>& whileRunning = nullptr) {
    OnTerminal r;
    int master = -1, slave = -1;
    OpenScreenTerminal(master, slave);
    termios modes{};
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    modes.c_oflag = oflag;
    EXPECT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
    r.lflagBefore = modes.c_lflag;
    r.during = oflag;
    pid_t pid = fork();
    if (pid == 0) {
      close(master);
      ExecOnTerminal(slave, -1, args);
    }
    if (whileRunning) {
      for (int i = 0; i < 2000 && r.during == oflag; ++i) {
        usleep(5000);
        EXPECT_EQ(tcgetattr(slave, &modes), 0);
        r.during = modes.c_oflag;
      }
      whileRunning(pid);
    }
    bool exited = false;
    for (int quiet = 0; !exited || quiet < 2;) {
      pollfd p{master, POLLIN, 0};
      char buf[65536];
      if (poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) r.screen.append(buf, static_cast<size_t>(n));
        quiet = 0;
      } else {
        ++quiet;
      }
      if (!exited) exited = waitpid(pid, &r.wstatus, WNOHANG) == pid;
      if (!exited && quiet > 400) {
        ADD_FAILURE() << "dircmd hangs";
        kill(pid, SIGKILL);
      }
    }
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    r.after = modes.c_oflag;
    r.lflagAfter = modes.c_lflag;
    close(slave);
    close(master);
    return r;
  }
};

// The lines reach the terminal byte for byte as the terminal's own output processing made
// them, whatever it was set to do, and its modes are as they were when the command ends.
TEST_F(TerminalLinesTest, OutputIsWhatTheTerminalsOwnProcessingMade) {
  Write("mixed.txt", "one\ntwo\r\nthree\rfour\n\nend");
  MakeDir("sub");
  Write("sub/x.txt", "");
  const tcflag_t kDefault = OPOST | ONLCR;
  struct Case {
    std::vector<std::string> args;
    tcflag_t oflag;
    std::string screen;
  } cases[] = {
      {{"/C", "TYPE mixed.txt"}, kDefault, "one\r\ntwo\r\r\nthree\rfour\r\n\r\nend"},
      {{"/C", "TYPE mixed.txt"}, OPOST, "one\ntwo\r\nthree\rfour\n\nend"},
      {{"/C", "TYPE mixed.txt"}, 0, "one\ntwo\r\nthree\rfour\n\nend"},
      {{"/C", "TYPE mixed.txt"}, kDefault | OLCUC, "ONE\r\nTWO\r\r\nTHREE\rFOUR\r\n\r\nEND"},
      {{"/C", "TYPE mixed.txt none.txt"},
       kDefault,
       "one\r\ntwo\r\r\nthree\rfour\r\n\r\nendFile not found - none.txt\r\r\n"},
      {{"/C", "TYPE mixed.txt|MORE"}, kDefault, "one\r\r\ntwo\r\r\nthree\rfour\r\r\n\r\r\nend"},
      {{"/C", "DIR SUB /W"},
       kDefault,
       " Volume in drive C has no label\r\r\n Directory of " + DosDir() +
           "\\sub\r\r\n\r\r\nx.txt\r\r\n"},
  };
  for (const Case& c : cases) {
    OnTerminal r = RunOnTerminal(c.args, c.oflag);
    const std::string what = c.args[1] + " with flags " + std::to_string(c.oflag);
    EXPECT_EQ(r.screen.substr(0, c.screen.size()), c.screen) << what;
    EXPECT_EQ(r.after, c.oflag) << what;
  }
}

// However TYPE ends (at its end, by Ctrl+C, by a signal that ends dircmd, by a hang-up), the
// terminal's output and input modes are as they were; while it wrote, the kernel's line feed
// step was off.
TEST_F(TerminalLinesTest, ModesComeBackHoweverTypeEnds) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  Write("big.txt", text);
  struct Case {
    int signal;  // 0: none, TYPE runs to its end
    bool killed;
  } cases[] = {{0, false}, {SIGINT, false}, {SIGTERM, true}, {SIGHUP, true}, {SIGQUIT, true}};
  for (const Case& c : cases) {
    const tcflag_t oflag = OPOST | ONLCR;
    OnTerminal r = RunOnTerminal({"/C", "TYPE big.txt"}, oflag, [&](pid_t pid) {
      if (c.signal != 0) kill(pid, c.signal);
    });
    const std::string what = "signal " + std::to_string(c.signal);
    EXPECT_EQ(r.during, ONLCR) << what << ": output processing was not switched off";
    EXPECT_EQ(WIFSIGNALED(r.wstatus), c.killed) << what;
    if (c.signal == 0) {
      EXPECT_EQ(r.screen.size(), text.size() + 200000) << what;
      EXPECT_EQ(r.screen.substr(r.screen.size() - 13), "line 199999\r\n") << what;
    }
    EXPECT_EQ(r.after, oflag) << what;
    EXPECT_EQ(r.lflagAfter, r.lflagBefore) << what;
  }
}

// An arrow is one key, however many bytes the terminal sends for it.
TEST_F(DircmdTest, MoreTakesAKeysSequenceAsOneKey) {
  Write("long.txt", Lines(1, 60));
  PtyResult r = RunPty({"/C", "TYPE long.txt|MORE"}, {"\x1b[B", "q"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_EQ(r.keyWaits, 2) << r.screen;
  EXPECT_THAT(r.screen, HasSubstr("line 46\r"));
  EXPECT_THAT(r.screen, Not(HasSubstr("line 47")));
}

TEST_F(DircmdTest, MoreWithoutATerminalPassesItsInputThrough) {
  Write("long.txt", Lines(1, 30));
  Result r = Run("TYPE long.txt|MORE");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Lines(1, 30));  // as it was written: LF stays LF
  EXPECT_EQ(r.channel, "");        // it never waited for a key
}

TEST_F(DircmdTest, KeysItDoesNotNeedStayForWhatReadsNext) {
  Write("long.txt", Lines(1, 30));
  // MORE takes one key; the rest, typed at the same moment, is the next command line.
  PtyResult r = RunPty({}, {"TYPE long.txt|MORE\r", " ECHO typed ahead\rEXIT\r"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_FALSE(r.starved) << r.screen;
  EXPECT_THAT(r.screen, HasSubstr("line 30"));
  EXPECT_THAT(r.screen, HasSubstr(">ECHO typed ahead\r"));
  EXPECT_THAT(r.screen, HasSubstr("\ntyped ahead\r"));
}

TEST_F(DircmdTest, RedirectionAndPipes) {
  Write("a.txt", "alpha\r\n");
  Result toFile = Run("DIR /W > list.txt");
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.out, "");
  EXPECT_THAT(ReadFile(P("list.txt")), HasSubstr("a.txt"));
  EXPECT_EQ(Run("TYPE a.txt >> out.txt").status, 0);
  EXPECT_EQ(Run("TYPE a.txt>>out.txt").status, 0);
  EXPECT_EQ(ReadFile(P("out.txt")), "alpha\r\nalpha\r\n");
  Result in = Run("MORE < A.TXT");
  EXPECT_EQ(in.out, "alpha\r\n");
  Result chain = Run("ECHO piped|MORE|MORE");
  EXPECT_EQ(chain.status, 0);
  EXPECT_EQ(chain.out, "piped\n");
  Result host = Run("printf %s $HOME;x|MORE");  // no shell: nothing is expanded
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(host.out, "$HOME;x");
  Result quoted = Run("TYPE \"a.txt\" > \"with blank.txt\"");
  EXPECT_EQ(quoted.status, 0);
  EXPECT_EQ(ReadFile(P("with blank.txt")), "alpha\r\n");
  Result toNul = Run("TYPE a.txt > NUL");
  EXPECT_EQ(toNul.status, 0);
  EXPECT_FALSE(Exists("NUL"));
  // Of two outputs the last one counts; the input stays.
  Result twice = Run("MORE < a.txt > first.txt > second.txt");
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(ReadFile(P("second.txt")), "alpha\r\n");
  EXPECT_FALSE(Exists("first.txt"));
}

TEST_F(DircmdTest, HostProgramsAndExitStatuses) {
  struct Case {
    const char* line;
    int status;
  } cases[] = {
      {"true", 0}, {"false", 1},  {"TRUE", 0},  // found on PATH without regard to case
      {"VER", 0},  {"ECHO x", 0}, {"CLS", 0},  {"EXIT", 0}, {"XYZZY-NO-SUCH", 1}, {"false|MORE", 1},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << r.err;
  }
  EXPECT_THAT(Run("XYZZY-NO-SUCH").err, HasSubstr("Bad command or file name"));
  EXPECT_EQ(Run("ECHO.").out, "\n");
  EXPECT_EQ(Run("ECHO").out, "ECHO is on\n");
  EXPECT_EQ(RunArgs({"/C ECHO one argument"}, true).out, "one argument\n");
  EXPECT_EQ(RunArgs({"/C", "ECHO", "split", "words"}, true).out, "split words\n");
  Result help = RunArgs({"/?"}, true);
  EXPECT_THAT(help.out, HasSubstr("*.TXT"));
  EXPECT_THAT(Run("DIR /?").out, HasSubstr("DIR [path][mask] [/W] [/P]"));
}

TEST_F(DircmdTest, DirectoriesAndRenames) {
  EXPECT_EQ(Run("MD NewDir").status, 0);
  EXPECT_TRUE(fs::is_directory(P("NewDir")));
  EXPECT_EQ(Run("MD NEWDIR").status, 1);  // exists, in another case
  Write("NewDir/x", "x");
  EXPECT_EQ(Run("RD NEWDIR").status, 1);  // not empty
  EXPECT_TRUE(Exists("NewDir/x"));
  EXPECT_EQ(Run("DEL NEWDIR\\X").status, 0);
  EXPECT_EQ(Run("RD newdir").status, 0);
  EXPECT_FALSE(Exists("NewDir"));
  EXPECT_EQ(Run("RD .").status, 1);  // the current directory stays
  Result cd = Run("CD");
  EXPECT_EQ(cd.out, DosDir() + "\n");
  EXPECT_EQ(Run("CD NOWHERE").status, 1);

  Write("a.txt", "a");
  Write("b.txt", "b");
  Write("B.TXT.keep", "k");
  EXPECT_EQ(Run("REN A.TXT B.TXT").status, 1);  // b.txt exists: never replaced
  EXPECT_EQ(ReadFile(P("b.txt")), "b");
  EXPECT_EQ(Run("REN a.txt A.TXT").status, 0);  // a change of case only
  EXPECT_TRUE(Exists("A.TXT"));
  EXPECT_EQ(Run("REN *.TXT *.BAK").status, 0);
  EXPECT_EQ(ReadFile(P("A.BAK")), "a");
  EXPECT_EQ(ReadFile(P("b.BAK")), "b");
  EXPECT_TRUE(Exists("B.TXT.keep"));
}

TEST_F(DircmdTest, BadInputGetsAMessageAndFailsWithoutTouchingFiles) {
  Write("a.txt", "alpha");
  Write("my file.txt", "blank inside");
  Write("\xff\xfe.txt", "not utf-8");
  MakeDir("sub");
  const std::string before = Snapshot();
  const std::string longLine = "DIR " + std::string(251, 'x');
  ASSERT_EQ(longLine.size(), 255u);
  const char* lines[] = {
      "|",
      ">",
      ">>",
      "<",
      "DIR |",
      "| MORE",
      "DIR >",
      "TYPE \"a.txt",
      "DEL \"*.*",
      "COPY my file.txt sub",
      "TYPE \xff\xfe.TXT\xff",
      "DIR C:\\NO\\WHERE\\AT\\ALL",
      "COPY a.txt C:\\NO\\WHERE\\X",
      "DEL Q:\\X",
      "DIR /Z",
      "RD",
      "REN a.txt sub\\b.txt",
      "MD sub",
      "DEL sub\\nothing.txt",
      longLine.c_str(),
  };
  for (const char* line : lines) {
    Result r = Run(line);
    EXPECT_NE(r.status, 0) << line;
    EXPECT_LT(r.status, 128) << line << " crashed";
    EXPECT_FALSE(r.err.empty()) << line << " gave no message";
  }
  EXPECT_EQ(Snapshot(), before);
  // An empty line does nothing and so does not fail.
  EXPECT_EQ(Run("").status, 0);
  EXPECT_EQ(Run("   ").status, 0);
  // Names that are not UTF-8 are used as they are.
  Result notUtf8 = Run("TYPE \xff\xfe.TXT");
  EXPECT_EQ(notUtf8.status, 0) << notUtf8.err;
  EXPECT_EQ(notUtf8.out, "not utf-8");
  Result quotedBlank = Run("TYPE \"MY FILE.TXT\"");
  EXPECT_EQ(quotedBlank.out, "blank inside");
}

TEST_F(DircmdTest, DriveNotReadyIsReportedOnTheChannel) {
  Write("a.txt", "alpha");
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"DIR A:", "Not ready reading drive A"},
      {"DIR B:\\*.*", "Not ready reading drive B"},
      {"COPY a.txt A:", "Not ready writing drive A"},
      {"DEL A:\\*.*", "Not ready reading drive A"},
      {"TYPE a:\\x.txt", "Not ready reading drive A"},
      {"MD A:\\NEW", "Not ready writing drive A"},
      {"TYPE a.txt > A:\\OUT", "Not ready writing drive A"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.channel, std::string("C\x02", 2)) << c.line;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.line << ": " << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("Abort, Retry, Fail?"))) << c.line;
  }
  // Another letter is no device failure, just a bad drive.
  Result invalid = Run("DIR D:");
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.channel, "");
  EXPECT_THAT(invalid.err, HasSubstr("Invalid drive"));
}

TEST_F(DircmdTest, OnItsOwnADeviceFailureAsksAbortRetryFail) {
  // Without the channel: Retry asks again, Fail fails the operation, Abort ends the line.
  auto run = [&](const std::string& line, std::vector<std::string> keys) {
    int master = -1, slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(master);
      ExecOnTerminal(slave, -1, {"/C", line});
    }
    close(slave);
    for (const std::string& k : keys) EXPECT_EQ(write(master, k.data(), k.size()), 1);
    std::string screen;
    Drain({{master, &screen}});
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return std::make_pair(StatusOf(wstatus), screen);
  };
  auto [failStatus, failScreen] = run("DIR A:", {"r", "f"});
  EXPECT_EQ(failStatus, 1);
  size_t first = failScreen.find("Abort, Retry, Fail?");
  ASSERT_NE(first, std::string::npos) << failScreen;
  EXPECT_NE(failScreen.find("Abort, Retry, Fail?", first + 1), std::string::npos);

  Write("a.txt", "a");
  auto [abortStatus, abortScreen] = run("COPY a.txt A:", {"a"});
  EXPECT_NE(abortStatus, 0);
  EXPECT_THAT(abortScreen, Not(HasSubstr("File(s) copied")));
}

// A read-only file system, made in a mount namespace of the child only.
TEST_F(DircmdTest, ReadOnlyFileSystemIsWriteProtected) {
  Write("a.txt", "alpha");
  MakeDir("ro");
  for (const char* line :
       {"COPY a.txt RO", "TYPE a.txt > RO\\out.txt", "TYPE a.txt >> RO\\out.txt", "MD RO\\NEW"}) {
    int err[2], chan[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(chan, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err[1], 2);
      dup2(chan[1], 9);
      fcntl(9, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
          mount("none", P("ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
        _exit(77);
      }
      setsid();
      setenv("DIRMGR_CHANNEL", "9", 1);
      if (chdir(dir_.c_str()) != 0) _exit(120);
      Exec({"/C", line});
    }
    close(err[1]);
    close(chan[1]);
    std::string errText, channel;
    Drain({{err[0], &errText}, {chan[0], &channel}});
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (StatusOf(wstatus) == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(StatusOf(wstatus), 1) << line;
    EXPECT_EQ(channel, std::string("C\x00", 2)) << line;
    EXPECT_THAT(errText, HasSubstr("Write protect error writing drive C"))
        << line << ": " << errText;
  }
}

TEST_F(DircmdTest, InteractivePromptRunsUntilExit) {
  MakeDir("sub");
  Write("sub/inner.txt", "inner");
  PtyResult r = RunPty({}, {"CD SUB\r", "TYPE INNER.TXT\r", "EXIT\r"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_FALSE(r.starved);
  EXPECT_EQ(r.keyWaits, 3);
  EXPECT_THAT(r.screen, HasSubstr(DosDir() + ">"));
  EXPECT_THAT(r.screen, HasSubstr(DosDir() + "\\sub>"));
  EXPECT_THAT(r.screen, HasSubstr("inner"));
}

// The program that starts dircmd types one key for each key wait it is told of, so the
// prompt reads its line key by key and echoes it itself.
TEST_F(DircmdTest, InteractivePromptTakesItsLineOneKeyAtATime) {
  struct Case {
    const char* typed;   // before "EXIT\r"
    const char* echoed;  // the line as the prompt shows it
    const char* shown;   // what the line printed
    const char* absent;  // never on the screen after a line end
  } cases[] = {
      {"ECHO HI\r", ">ECHO HI\r", "\nHI\r", nullptr},
      {"ECHO HX\x7fI\r", ">ECHO HX\b \bI\r", "\nHI\r", "\nHXI"},
      {"ECHO HX\bI\r", ">ECHO HX\b \bI\r", "\nHI\r", "\nHXI"},
      {"ECHO GONE\x03"
       "ECHO KEPT\r",
       ">ECHO KEPT\r", "\nKEPT\r", "\nGONE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (const char* k = c.typed; *k; ++k) keys.emplace_back(1, *k);
    for (char k : std::string("EXIT\r")) keys.emplace_back(1, k);
    PtyResult r = RunPty({}, keys);
    EXPECT_EQ(r.status, 0) << c.typed << r.screen;
    EXPECT_FALSE(r.starved) << c.typed << r.screen;
    EXPECT_EQ(r.keyWaits, static_cast<int>(keys.size())) << c.typed << r.screen;
    EXPECT_THAT(r.screen, HasSubstr(c.echoed)) << c.typed << r.screen;
    EXPECT_THAT(r.screen, HasSubstr(c.shown)) << c.typed << r.screen;
    if (c.absent) {
      EXPECT_THAT(r.screen, Not(HasSubstr(c.absent))) << c.typed << r.screen;
    }
  }
  // Ctrl+D on an empty line ends the prompt, as the terminal's line mode would.
  PtyResult ended = RunPty({}, {"\x04"});
  EXPECT_EQ(ended.status, 0) << ended.screen;
  EXPECT_FALSE(ended.starved) << ended.screen;
}

// The keys of a terminal at the prompt, each typed when dircmd waits for one. After them
// come Enter and EXIT; `shown` are the lines the edited commands printed, in order.
struct PromptCase {
  std::vector<std::string> keys;
  std::vector<std::string> shown;
};

constexpr const char* kLeft = "\x1b[D";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";

class DircmdPromptTest : public DircmdTest {
 protected:
  void Check(const std::vector<PromptCase>& cases) {
    for (const PromptCase& c : cases) {
      std::vector<std::string> keys = c.keys;
      keys.push_back("\r");
      keys.push_back("EXIT\r");
      std::string what;
      for (const std::string& k : c.keys) what += "[" + k.substr(k[0] == '\x1b') + "]";
      PtyResult r = RunPty({}, keys);
      EXPECT_EQ(r.status, 0) << what << r.screen;
      EXPECT_FALSE(r.starved) << what << r.screen;
      size_t at = 0;
      for (const std::string& line : c.shown) {
        at = r.screen.find("\n" + line + "\r", at);
        ASSERT_NE(at, std::string::npos) << what << ": no line " << line << "\n" << r.screen;
        ++at;
      }
      // Nothing of a key's sequence ever lands on the screen (where the prompt's random
      // directory name does not count).
      std::string typed = r.screen;
      for (size_t p = typed.find(DosDir()); p != std::string::npos; p = typed.find(DosDir())) {
        typed.erase(p, DosDir().size());
      }
      for (const std::string& k : c.keys) {
        if (k[0] == '\x1b' && k.size() > 2) {
          EXPECT_THAT(typed, Not(HasSubstr(k.substr(1)))) << what << r.screen;
        }
      }
    }
  }
};

TEST_F(DircmdPromptTest, EditingKeysMoveAndChangeTheLine) {
  Check({
      {{"ECHO HLLO", kLeft, kLeft, kLeft, "E"}, {"HELLO"}},
      {{"ECHO AC", kLeft, "B", "\x1b[F", "D"}, {"ABCD"}},     // End
      {{"CHO X", "\x1b[H", "E"}, {"X"}},                      // Home
      {{"CHO X", "\x1b[1~", "E", "\x1b[4~", "Y"}, {"XY"}},    // tmux's Home, End
      {{"ECHO AC", "\x1bOD", "B", "\x1bOC", "D"}, {"ABCD"}},  // application mode
      {{"ECHO ABC", "\x1b[H", kRight, kRight, kRight, kRight, kRight, "\x1b[3~"}, {"BC"}},
      {{"ECHO AXB", kLeft, "\x7f"}, {"AB"}},                   // Backspace
      {{"ECHO AB", "\x1b[3~", kRight, kRight, "C"}, {"ABC"}},  // nothing to delete
      {{"ECHO \xc3\xa9t\xc3\xa9", kLeft, kLeft, "X", "\x1b[3~"}, {"\xc3\xa9X\xc3\xa9"}},
      {{"ECHO \xe9", "x"}, {"\xe9x"}},  // a byte that starts no UTF-8 character
      // Characters of two, three and four bytes, typed and erased whole.
      {{"ECHO x\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e", "\x7f", "\x7f", "y"}, {"x\xc3\xa9y"}},
      {{"ECHO \xe2\x82\xac", kLeft, "\xf0\x9d\x84\x9e", "\x7f", "\xc3\xa9"},
       {"\xc3\xa9\xe2\x82\xac"}},
      {{"ECHO GONE", "\x1b", "ECHO KEPT"}, {"KEPT"}},  // a lone Escape
      // Keys the line has no use for, Alt with a letter and a terminal's report are dropped.
      {{"ECHO A", "\x1b[5~", "\x1b[15~", "\x1bx", "\x1b[12;3R", "\x1b[1;5P", "B"}, {"AB"}},
  });
}

TEST_F(DircmdPromptTest, UpDownAndF3BringBackTheLinesOfTheSession) {
  Check({
      {{"ECHO ONE\r", "ECHO TWO\r", kUp, kUp}, {"ONE", "TWO", "ONE"}},
      {{"ECHO ONE\r", "ECHO TWO\r", kUp, kUp, kDown}, {"ONE", "TWO", "TWO"}},
      {{"ECHO ONE\r", kUp, kUp, kUp}, {"ONE", "ONE"}},                  // no older line: it stays
      {{"ECHO ONE\r", "ECHO DRAFT", kUp, kDown}, {"ONE", "DRAFT"}},     // back to what was typed
      {{"ECHO ONE\r", "ECHO X", kUp, kLeft, "\x7f"}, {"ONE", "OE"}},    // a recalled line is edited
      {{"ECHO THREE\r", "\x1bOR"}, {"THREE", "THREE"}},                 // F3
      {{"ECHO ABCDEF\r", "ECHO X", "\x1b[13~"}, {"ABCDEF", "XBCDEF"}},  // from the cursor's column
      {{"\x1bOR", "ECHO NONE"}, {"NONE"}},                              // no last line yet
  });
}

// A line as long as a megabyte typed (or pasted) at once: it takes what one argument of a
// command line can hold, each key after that is refused with a beep, and the time it takes
// grows with its length only (a slower editor makes the harness see a hang).
TEST_F(DircmdTest, APromptLineStopsAtTheLongestCommandLine) {
  constexpr size_t kTyped = 1 << 20, kLongest = 128 * 1024 - 1;
  const std::string input = "ECHO " + std::string(kTyped, 'x') + "\rECHO after\rEXIT\r";
  int master = -1, slave = -1, chan[2];
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(pipe2(chan, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    ExecOnTerminal(slave, chan[1], {});
  }
  close(slave);
  close(chan[1]);
  ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
  std::string screen;
  size_t sent = 0;
  bool waits = false;  // for keys: the terminal's own line mode before that keeps 4 KB only
  for (;;) {
    const bool typing = waits && sent < input.size();
    pollfd p[2] = {{master, static_cast<short>(POLLIN | (typing ? POLLOUT : 0)), 0},
                   {chan[0], POLLIN, 0}};
    if (poll(p, 2, 20000) <= 0) {
      ADD_FAILURE() << "dircmd hangs after " << sent << " bytes typed";
      kill(pid, SIGKILL);
      break;
    }
    char buf[65536];
    if (p[1].revents & (POLLIN | POLLHUP)) {
      if (read(chan[0], buf, sizeof buf) > 0) {
        waits = true;
      } else {
        close(chan[0]);
        chan[0] = -1;  // no longer polled
      }
    }
    if (p[0].revents & POLLOUT) {
      const ssize_t n =
          write(master, input.data() + sent, std::min<size_t>(4096, input.size() - sent));
      if (n > 0) sent += static_cast<size_t>(n);
    }
    if (p[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0 && errno != EAGAIN) break;
      if (n > 0) screen.append(buf, static_cast<size_t>(n));
    }
  }
  if (chan[0] >= 0) close(chan[0]);
  close(master);
  EXPECT_EQ(Reap(pid), 0);
  const std::string shown = "\n" + std::string(kLongest - 5, 'x') + "\r";
  EXPECT_NE(screen.find(shown), std::string::npos) << "the line as ECHO shows it";
  EXPECT_EQ(screen.find("x" + shown), std::string::npos) << "a longer line";
  EXPECT_EQ(static_cast<size_t>(std::count(screen.begin(), screen.end(), '\a')),
            5 + kTyped - kLongest);
  EXPECT_THAT(screen, HasSubstr("\nafter\r"));
}

TEST_F(DircmdTest, EchoOffHidesThePromptUntilEchoOn) {
  PtyResult r = RunPty({}, {"ECHO OFF\r", "ECHO\r", "ECHO ON\r", "ECHO\r", "EXIT\r"});
  EXPECT_EQ(r.status, 0) << r.screen;
  EXPECT_FALSE(r.starved) << r.screen;
  const std::string prompt = DosDir() + ">";
  size_t prompts = 0;
  for (size_t at = r.screen.find(prompt); at != std::string::npos;
       at = r.screen.find(prompt, at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 3u) << r.screen;  // before ECHO OFF, and after ECHO ON twice
  size_t off = r.screen.find("\nECHO is off\r");
  size_t on = r.screen.find("\nECHO is on\r");
  ASSERT_NE(off, std::string::npos) << r.screen;
  ASSERT_NE(on, std::string::npos) << r.screen;
  EXPECT_LT(off, on);
  EXPECT_THAT(r.screen, HasSubstr("\nECHO ON\r"));  // typed, no prompt
  EXPECT_THAT(r.screen, Not(HasSubstr(prompt + "ECHO ON")));
  EXPECT_THAT(r.screen, HasSubstr(prompt + "EXIT"));

  Result once = Run("ECHO OFF");
  EXPECT_EQ(once.status, 0);
  EXPECT_EQ(once.out, "");
  EXPECT_EQ(Run("ECHO.OFF").out, "OFF\n");  // a dot makes it text
}

// The program writes "DIR " D "/W" and "TYPE " D "\" F "|MORE" with the directory answer as
// typed: blanks in it are not quoted, and a quote it cannot type.
TEST_F(DircmdTest, QuotedNamesTakeSwitchesAndUnquotedBlanksJoinIntoExistingPaths) {
  MakeDir("DOCS");
  Write("DOCS/a.txt", "a");
  MakeDir("My Files");
  Write("My Files/notes.txt", "notes");
  Write("My Files/b.lzh", "b");
  Write("one.txt", "1");
  Write("two.txt", "2");
  Write("one.txt two.txt", "joined");
  struct Case {
    std::string line;
    int status;
    std::vector<std::string> names;  // DIR /W
    std::string out;                 // else: in the output
    std::string err;                 // in the messages
  } cases[] = {
      {"DIR \"DOCS\"/W", 0, {"a.txt"}, "", ""},
      {"DIR \"My Files\"/W", 0, {"b.lzh", "notes.txt"}, "", ""},
      {"DIR \"My Files\"\\*.TXT/W", 0, {"notes.txt"}, "", ""},
      {"DIR \"My Files/W\"", 1, {}, "", "File not found"},  // inside the quotes: a name
      {"DIR My Files\\*/W", 0, {"b.lzh", "notes.txt"}, "", ""},
      {"DIR My Files/W", 0, {"b.lzh", "notes.txt"}, "", ""},
      {"DIR my files\\*.LZH", 0, {}, " b.lzh\n", ""},
      {"DIR My  Files/W", 1, {}, "", "Too many parameters - Files"},  // not the name's blanks
      {"DIR No Such/W", 1, {}, "", "Too many parameters - Such"},
      {"DIR My Files\\Deeper\\*/W", 1, {}, "", "Too many parameters - Files\\Deeper\\*"},
      {"DIR My Files\\no such.txt", 1, {}, "", "Too many parameters - Files\\no"},
      {"DIR My /W Files", 1, {}, "", "Too many parameters - Files"},
      {"TYPE My Files\\notes.txt", 0, {}, "notes", ""},
      {"TYPE My Files\\*.TXT", 0, {}, "notes", ""},
      {"TYPE one.txt two.txt", 0, {}, "12", ""},  // each word names a file: taken one by one
      {"TYPE one.txt no such", 1, {}, "1", "File not found - no"},
      {"TREE My Files /A", 0, {}, "No subfolders exist", ""},
      {"COPY My Files\\notes.txt DOCS", 1, {}, "", "Too many parameters - DOCS"},
      {"REN My Files\\b.lzh c.lzh", 1, {}, "", "Too many parameters - c.lzh"},
      {"MD Not There", 1, {}, "", "Too many parameters - There"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.out << r.err;
    if (!c.names.empty()) {
      EXPECT_EQ(WideNames(r.out), c.names) << c.line << "\n" << r.out;
    }
    if (!c.out.empty()) {
      EXPECT_THAT(r.out, HasSubstr(c.out)) << c.line << r.out;
    }
    if (!c.err.empty()) {
      EXPECT_THAT(r.err, HasSubstr(c.err)) << c.line << r.err;
    }
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.line;
    }
  }
  // The commands that change files take the joined path too, and only that one.
  EXPECT_EQ(Run("MD My Files\\New One").status, 1);  // the blank of the last name: no
  EXPECT_EQ(Run("MD My Files\\New").status, 0);
  EXPECT_TRUE(fs::is_directory(P("My Files/New")));
  EXPECT_EQ(Run("RD My Files\\New").status, 0);
  EXPECT_FALSE(Exists("My Files/New"));
  EXPECT_EQ(Run("DEL My Files\\*.LZH").status, 0);
  EXPECT_FALSE(Exists("My Files/b.lzh"));
  EXPECT_TRUE(Exists("My Files/notes.txt"));
  // CD acts on the prompt's own process.
  PtyResult cd = RunPty({}, {"CD My Files\r", "EXIT\r"});
  EXPECT_THAT(cd.screen, HasSubstr(DosDir() + "\\My Files>"));
}

// A terminal and the program's screen get CR LF; a pipe or a file the host's LF. TYPE writes
// the bytes of the file as they are.
TEST_F(DircmdTest, LineEndsFollowWhereTheOutputGoes) {
  Write("mixed.txt", "a\nb\r\n");
  MakeDir("T");
  struct Case {
    std::string line;
    std::string out, err;  // through pipes
    std::string screen;    // on a terminal that does not translate line ends
  } cases[] = {
      {"ECHO x", "x\n", "", "x\r\n"},
      {"CD", DosDir() + "\n", "", DosDir() + "\r\n"},
      {"TYPE NONE.TXT", "", "File not found - NONE.TXT\n", "File not found - NONE.TXT\r\n"},
      {"TYPE mixed.txt", "a\nb\r\n", "", "a\nb\r\n"},
      {"ECHO x|MORE", "x\n", "", "x\r\n"},
      {"TREE T /A", "Directory PATH listing\n" + DosDir() + "\\T\nNo subfolders exist\n", "",
       "Directory PATH listing\r\n" + DosDir() + "\\T\r\nNo subfolders exist\r\n"},
  };
  for (const Case& c : cases) {
    Result r = Run(c.line);
    EXPECT_EQ(r.out, c.out) << c.line;
    EXPECT_EQ(r.err, c.err) << c.line;
    for (bool channel : {true, false}) {
      PtyResult t = RunPty({"/C", c.line}, {}, channel, false);
      EXPECT_EQ(t.screen, c.screen) << c.line << (channel ? " on the program's screen" : "");
    }
  }
  EXPECT_EQ(Run("ECHO x>out.txt").status, 0);
  EXPECT_EQ(ReadFile(P("out.txt")), "x\n");
  EXPECT_EQ(Run("DIR /W >> out.txt").status, 0);
  EXPECT_THAT(ReadFile(P("out.txt")), Not(HasSubstr("\r")));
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
