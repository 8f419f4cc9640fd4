// The command-line flags of the three programs, run as real processes in an empty directory:
// each answers before it does anything else, so the directory stays empty. dirmgr and
// dirmgr-script read theirs the GNU way; dircmd keeps its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dirmgr_version.h"
#include "tests/support/dirmgr_harness.h"

namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;
using testsupport::Workspace;

enum class Out { Usage, Version, Nothing };

struct FlagCase {
  const char* program;  // path of the executable
  const char* name;     // as it names itself
  std::vector<std::string> args;
  int status;
  Out out;
  const char* errorHas;  // in the one line on standard error; nullptr: nothing there
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << c.name;
  for (const std::string& arg : c.args) *os << " '" << arg << "'";
}

// Standard output without its line ends, which differ between the programs.
std::string Unended(std::string text) {
  std::erase(text, '\r');
  return text;
}

class Flags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(Flags, AnswerFirstAndLeaveTheDirectoryAlone) {
  const FlagCase& c = GetParam();
  Workspace ws(false);
  std::vector<std::string> args = {c.program};
  args.insert(args.end(), c.args.begin(), c.args.end());
  std::vector<std::string> env = testsupport::EnvironmentWithoutComspec();
  env.push_back(std::string("COMSPEC=") + DIRCMD_PATH);
  const testsupport::ProcessRun run =
      testsupport::RunProcess(args, ws.work(), env, ws.out(), "flags");

  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  const std::string out = Unended(run.out);
  switch (c.out) {
    case Out::Usage:
      EXPECT_THAT(out, HasSubstr("--help"));
      EXPECT_THAT(out, HasSubstr("--version"));
      EXPECT_TRUE(out.starts_with("usage: " + std::string(c.name)) ||
                  out.starts_with(std::string(c.name) + ": "))
          << out;
      break;
    case Out::Version:
      EXPECT_EQ(out, std::string(c.name) + " " DIRMGR_VERSION "\n");
      break;
    case Out::Nothing:
      EXPECT_EQ(out, "");
      break;
  }
  if (c.errorHas == nullptr) {
    EXPECT_EQ(run.err, "");
  } else {
    // One line on what is wrong, one on where to look.
    EXPECT_THAT(run.err, HasSubstr(c.errorHas));
    EXPECT_THAT(run.err, ::testing::EndsWith("\nTry '" + std::string(c.name) +
                                             " --help' for more information.\n"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  }
  EXPECT_TRUE(fs::is_empty(ws.work())) << "something was created";
}

FlagCase Dirmgr(std::vector<std::string> args, int status, Out out, const char* errorHas) {
  return FlagCase{DIRMGR_PATH, "dirmgr", std::move(args), status, out, errorHas};
}
FlagCase Script(std::vector<std::string> args, int status, Out out, const char* errorHas) {
  return FlagCase{DIRMGR_SCRIPT_PATH, "dirmgr-script", std::move(args), status, out, errorHas};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Flags,
    ::testing::Values(
        Dirmgr({"--help"}, 0, Out::Usage, nullptr), Dirmgr({"-h"}, 0, Out::Usage, nullptr),
        Dirmgr({"--version"}, 0, Out::Version, nullptr),
        Dirmgr({"--vers"}, 0, Out::Version, nullptr),  // a unique abbreviation
        // In order, as GNU programs do: the first of --help and --version answers.
        Dirmgr({"--version", "--help"}, 0, Out::Version, nullptr),
        Dirmgr({"--help", "x"}, 0, Out::Usage, nullptr),
        Dirmgr({"--bogus"}, 2, Out::Nothing, "dirmgr: unrecognized option '--bogus'"),
        Dirmgr({"-x"}, 2, Out::Nothing, "dirmgr: invalid option -- 'x'"),
        Dirmgr({"--h"}, 2, Out::Nothing, "option '--h' is ambiguous"),
        Dirmgr({"--home=x"}, 2, Out::Nothing, "'--home' doesn't allow an argument"),
        Dirmgr({"CONFIG.DTA"}, 2, Out::Nothing, "unexpected argument 'CONFIG.DTA'"),
        Dirmgr({""}, 2, Out::Nothing, "unexpected argument ''"),
        Dirmgr({"--home", "x"}, 2, Out::Nothing, "unexpected argument 'x'"),
        Dirmgr({"--", "--help"}, 2, Out::Nothing, "unexpected argument '--help'"),
        Script({"--help"}, 0, Out::Usage, nullptr), Script({"-h"}, 0, Out::Usage, nullptr),
        Script({"--version"}, 0, Out::Version, nullptr),
        Script({"--adapter", "cga", "--version", "--bogus"}, 0, Out::Version, nullptr),
        Script({"--adapter=ega", "--ver"}, 0, Out::Version, nullptr),
        Script({"--bogus", "--help"}, 2, Out::Nothing, "unrecognized option '--bogus'"),
        Script({"--keys"}, 2, Out::Nothing, "option '--keys' requires an argument"),
        Script({"--adapter", "hgc"}, 2, Out::Nothing, "unknown adapter 'hgc'"),
        Script({"keys.txt"}, 2, Out::Nothing, "unexpected argument 'keys.txt'"),
        FlagCase{DIRCMD_PATH, "dircmd", {"--help"}, 0, Out::Usage, nullptr},
        FlagCase{DIRCMD_PATH, "dircmd", {"--version"}, 0, Out::Version, nullptr}));

// An answer that could not be written is not a success.
TEST(Flags, AnswerThatCannotBeWrittenFails) {
  for (const char* program : {DIRMGR_PATH, DIRMGR_SCRIPT_PATH, DIRCMD_PATH}) {
    for (const char* flag : {"--help", "--version"}) {
      const std::string command =
          std::string("'") + program + "' " + flag + " > /dev/full 2> /dev/null";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status)) << command;
      EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    }
  }
}

// --home needs its folder before anything else: one that cannot be made is said, and nothing
// is drawn or created.
TEST(Flags, HomeThatCannotBeMadeIsRefusedFirst) {
  Workspace ws(false);
  const fs::path file = ws.out() / "a-file";
  testsupport::WriteFile(file, "");
  std::vector<std::string> env = testsupport::EnvironmentWithout("XDG_DATA_HOME");
  env.push_back("XDG_DATA_HOME=" + (file / "data").string());
  const testsupport::ProcessRun run =
      testsupport::RunProcess({DIRMGR_PATH, "--home"}, ws.work(), env, ws.out(), "home");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "dirmgr: --home: cannot create " + (file / "data/dirmgr").string() +
                         ": Not a directory\n");
  EXPECT_TRUE(fs::is_empty(ws.work()));
}

// dircmd keeps its own switches.
TEST(Flags, DircmdKeepsSlashQuestionMarkAndSlashC) {
  Workspace ws(false);
  std::vector<std::string> env = testsupport::EnvironmentWithoutComspec();
  const testsupport::ProcessRun help =
      testsupport::RunProcess({DIRCMD_PATH, "/?"}, ws.work(), env, ws.out(), "help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(
      Unended(help.out),
      Unended(
          testsupport::RunProcess({DIRCMD_PATH, "--help"}, ws.work(), env, ws.out(), "h2").out));
  const testsupport::ProcessRun echo =
      testsupport::RunProcess({DIRCMD_PATH, "/C", "ECHO --help"}, ws.work(), env, ws.out(), "echo");
  EXPECT_EQ(echo.status, 0);
  EXPECT_EQ(Unended(echo.out), "--help\n");
}

}  // namespace
