/*
 * Runs real child programs through host::RunOnTerminal and checks what comes back: output, exit
 * status, launch errors, unread keys, and nothing left open in this process. The child's bytes
 * reach the Collector, whose hook lets a test answer, request a break or close the keyboard while
 * the child still runs. Scripts talk to the launcher over the descriptor named in DIRMGR_CHANNEL:
 * K asks for a key, C and a code byte report a device failure. The KeyCodes tests start no child;
 * they check that encoding and decoding keys undo each other.
 */
#include "host/launch.h"

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

namespace fs = std::filesystem;
using host::Key;
using host::Keyboard;
using host::LaunchOutcome;
using host::LaunchRequest;

// Collects what the child writes; `onOutput` may react (reply, type, break, close).
class Collector final : public host::TerminalOutput {
 public:
  std::string bytes;
  std::function<void(Collector&, std::string&)> onOutput;

  void received(std::string_view data, std::string& reply) override {
    bytes.append(data);
    // The hook runs after the append, so it can search all output so far, even a word split
    // between two calls.
    if (onOutput) onOutput(*this, reply);
  }
};

LaunchRequest Shell(const std::string& script) {
  return LaunchRequest{"/bin/sh", {"-c", script}};
}

// The iterator's own descriptor is counted too. It adds the same one to each count, so only the
// difference between two calls means something.
int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// True when this process still has a child, ended or not.
bool HasChild() {
  int status = 0;
  // WNOHANG gives 0 for a child still running, its pid for one that has ended, and -1 when there
  // is none. An ended child is reaped by the question itself.
  return ::waitpid(-1, &status, WNOHANG) >= 0;
}

std::vector<Key> Drain(Keyboard& kb) {
  std::vector<Key> keys;
  while (std::optional<Key> key = kb.take()) keys.push_back(*key);
  return keys;
}

class LaunchTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name, const std::string& content, fs::perms perms) {
    const fs::path path = dir_ / name;
    testsupport::WriteFile(path, content);
    // Permissions are set last, since a file already made read-only could not be written.
    fs::permissions(path, perms);
    return path;
  }

  testsupport::TempDir tmp_{"dirmgr-launch"};
  // Has to stay below tmp_: members are initialised in the order they are declared, and this one
  // reads it.
  const fs::path dir_ = tmp_.path();
  Keyboard kb_;
  // Output piles up over all launches of one test; a test that compares each run separately uses a
  // Collector of its own.
  Collector out_;
};

TEST_F(LaunchTest, OutputAndExitStatusOfTheChild) {
  LaunchOutcome r = host::RunOnTerminal(Shell("printf 'hello'; exit 3"), kb_, out_);
  EXPECT_FALSE(r.launchError);
  EXPECT_FALSE(r.halted);
  EXPECT_EQ(r.exitStatus, 3);
  EXPECT_EQ(out_.bytes, "hello");
}

TEST_F(LaunchTest, ChildEndedByASignalCountsAsFailed) {
  LaunchOutcome r = host::RunOnTerminal(Shell("kill -TERM $$"), kb_, out_);
  // The shell's convention: SIGTERM is 15, so the status is 143.
  EXPECT_EQ(r.exitStatus, 128 + SIGTERM);
}

TEST_F(LaunchTest, ArgumentsArriveUnchanged) {
  // No shell between us and the program: blanks, quotes and bars stay as they are.
  LaunchRequest request{"/usr/bin/printf", {"[%s][%s]", "/C", "TYPE A B|MORE \"x\" \\"}};
  host::RunOnTerminal(request, kb_, out_);
  EXPECT_EQ(out_.bytes, "[/C][TYPE A B|MORE \"x\" \\]");
}

TEST_F(LaunchTest, TerminalEnvironmentAndDirectoryOfTheChild) {
  ::setenv("LAUNCH_TEST_MARK", "inherited", 1);
  const fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before the temporary directory goes away.
  fs::current_path(dir_);
  host::RunOnTerminal(
      Shell("stty size; pwd; echo \"$LAUNCH_TEST_MARK\"; echo \"chan=$DIRMGR_CHANNEL\"; "
            "test -t 0 && test -t 1 && test -t 2 && echo tty"),
      kb_, out_);
  fs::current_path(cwd);
  ::unsetenv("LAUNCH_TEST_MARK");
  // stty prints rows before columns, and the terminal turns each LF of the child into CR LF. The
  // path is made canonical because the temporary directory may lie behind a symbolic link, which
  // pwd resolves here.
  EXPECT_EQ(out_.bytes,
            "25 80\r\n" + fs::canonical(dir_).string() + "\r\ninherited\r\nchan=3\r\ntty\r\n");
}

TEST_F(LaunchTest, ChildGetsOnlyTheTerminalAndTheChannel) {
  // A descriptor of ours without close-on-exec must not reach the child either.
  const int stray = ::dup(STDERR_FILENO);
  // dup() leaves close-on-exec off in the copy, so exec alone would hand this one on.
  ASSERT_GE(stray, 0);
  host::RunOnTerminal(LaunchRequest{"/bin/ls", {"-1", "/proc/self/fd"}}, kb_, out_);
  ::close(stray);
  // ls itself opens the directory it lists, as the next free descriptor.
  EXPECT_EQ(out_.bytes, "0\r\n1\r\n2\r\n3\r\n4\r\n");
}

TEST_F(LaunchTest, LaunchFailuresAsDosErrors) {
  const fs::path data = File("data.bin", "\x01\x02\x03 not a program", fs::perms::owner_all);
  const fs::path noexec = File("noexec", "#!/bin/sh\necho hi\n", fs::perms::owner_read);
  const fs::path noloader = File("noloader", "#!/nonexistent/interpreter\n", fs::perms::owner_all);
  struct Case {
    const char* name;
    std::string program;
    host::DosError error;
  };
  // A missing last component gives 2, a missing or non-directory one before it gives 3. For the
  // script without its interpreter exec reports the same "no such file" as for a missing program,
  // so telling 11 from 2 takes more than the error number.
  const std::vector<Case> cases = {
      {"missing file", (dir_ / "nothing").string(), {2, false}},
      {"missing directory", (dir_ / "nodir" / "dircmd").string(), {3, false}},
      {"file used as a directory", (data / "dircmd").string(), {3, false}},
      {"not executable", noexec.string(), {5, false}},
      {"a directory", dir_.string(), {5, false}},
      {"no program format", data.string(), {11, false}},
      {"its interpreter is missing", noloader.string(), {11, false}},
      {"empty name", "", {2, false}},
  };
  for (const Case& c : cases) {
    Collector out;
    LaunchOutcome r = host::RunOnTerminal(LaunchRequest{c.program, {}}, kb_, out);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(r.launchError) << c.name;
    EXPECT_EQ(*r.launchError, c.error) << c.name << ": code " << r.launchError->code;
    EXPECT_EQ(out.bytes, "") << c.name;
  }
}

TEST_F(LaunchTest, NothingLostWhenAChildWritesALotAndExitsAtOnce) {
  constexpr int kBytes = 3 * 1000 * 1000;
  for (int run = 0; run < 3; ++run) {
    Collector out;
    // Three million bytes are far more than a terminal buffers, so the end of the child must not
    // stop the reading early. The text holds no newline, so no CR is added and the size stays
    // exact.
    host::RunOnTerminal(Shell("head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\000' x"),
                        kb_, out);
    ASSERT_EQ(out.bytes.size(), static_cast<std::size_t>(kBytes)) << "run " << run;
    EXPECT_EQ(out.bytes.find_first_not_of('x'), std::string::npos);
  }
}

TEST_F(LaunchTest, NoDescriptorOrProcessLeftAfterManyRuns) {
  host::RunOnTerminal(Shell("true"), kb_, out_);  // anything opened once for good
  const int before = OpenDescriptors();
  for (int run = 0; run < 200; ++run) {
    LaunchOutcome r = host::RunOnTerminal(Shell("exit 0"), kb_, out_);
    ASSERT_FALSE(r.launchError);
  }
  // Failed launches take another way out than successful ones and must clean up just as well.
  for (int run = 0; run < 50; ++run) {
    host::RunOnTerminal(LaunchRequest{(dir_ / "missing").string(), {}}, kb_, out_);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(HasChild());
}

TEST_F(LaunchTest, KeysGoOneAtATimeAndTheRestComeBackInOrder) {
  // The child takes two keys in raw mode and ends; the others never reach it for good.
  for (char c : std::string("abcde")) kb_.type(Key::Char(static_cast<uint8_t>(c)));
  host::RunOnTerminal(Shell("stty raw -echo; printf '<%s>' \"$(head -c 2)\""), kb_, out_);
  EXPECT_EQ(out_.bytes, "<ab>");
  // A key already handed to the terminal but left unread would have to be here too, ahead of those
  // never sent.
  EXPECT_EQ(Drain(kb_), (std::vector<Key>{Key::Char('c'), Key::Char('d'), Key::Char('e')}));
}

TEST_F(LaunchTest, KeysReachTheChildAsTerminalBytes) {
  kb_.type(Key::Extended(host::scan::Up));
  kb_.type(Key::Char(13));
  kb_.type(Key::Char(8));
  kb_.type(Key::Extended(host::scan::F1 + 4));  // F5
  kb_.type(Key::Char('q'));
  // Eleven bytes in all: three for Up, one for Enter, one for Backspace, five for F5 and one for
  // q. tr squeezes the blanks and line ends of od into single blanks.
  host::RunOnTerminal(Shell("stty raw -echo; head -c 11 | od -An -tx1 | tr -s ' \\n' ' '"), kb_,
                      out_);
  EXPECT_EQ(out_.bytes, " 1b 5b 41 0d 7f 1b 5b 31 35 7e 71 ");
}

TEST_F(LaunchTest, CanonicalChildGetsNoKeysAndNothingIsEchoed) {
  for (char c : std::string("xy\r")) kb_.type(Key::Char(static_cast<uint8_t>(c)));
  // The child stays in canonical mode throughout; the sleep gives the pump time in which it could
  // wrongly feed a key.
  LaunchOutcome r = host::RunOnTerminal(Shell("sleep 0.2; echo done"), kb_, out_);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(out_.bytes, "done\r\n");
  EXPECT_EQ(Drain(kb_), (std::vector<Key>{Key::Char('x'), Key::Char('y'), Key::Char(13)}));
}

TEST_F(LaunchTest, KeyRequestAsksTheStarvedHandlerOnce) {
  int asked = 0;
  kb_.setStarvedHandler([&] {
    ++asked;
    kb_.type(Key::Char('z'));
    return true;
  });
  // Canonical mode on purpose: after 'K' the child gets its key whatever the mode.
  host::RunOnTerminal(
      Shell("printf K >&\"$DIRMGR_CHANNEL\"; stty -icanon; printf '<%s>' \"$(head -c 1)\""), kb_,
      out_);
  EXPECT_EQ(asked, 1);
  // Only a substring is checked, since echo stays on and the terminal may show the z itself as
  // well.
  EXPECT_THAT(out_.bytes, HasSubstr("<z>"));
}

TEST_F(LaunchTest, KeyTypedLaterByAnotherThreadWakesThePump) {
  // Nothing to give when the child asks: the pump must sleep until a front-end types.
  std::thread typist;
  kb_.setStarvedHandler([&] {
    // The handler may be asked again before the key arrives, and assigning to a thread that is
    // still joinable would end the process.
    if (!typist.joinable()) {
      typist = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kb_.type(Key::Char('t'));
      });
    }
    // True with nothing typed means "none yet, keep waiting"; false would close the keyboard.
    return true;
  });
  host::RunOnTerminal(
      Shell("printf K >&\"$DIRMGR_CHANNEL\"; stty raw -echo; printf '<%s>' \"$(head -c 1)\""), kb_,
      out_);
  typist.join();
  EXPECT_EQ(out_.bytes, "<t>");
}

TEST_F(LaunchTest, KeyFedBeforeTheRequestIsCountedForIt) {
  // The child asks only after it has already been given the key in raw mode; the request
  // must not make us poll the keyboard for another one.
  int asked = 0;
  kb_.setStarvedHandler([&] {
    ++asked;
    return true;
  });
  kb_.type(Key::Char('a'));
  // The sleep leaves the pump time to notice raw mode and feed the a before the K arrives.
  host::RunOnTerminal(Shell("stty raw -echo; sleep 0.2; printf K >&\"$DIRMGR_CHANNEL\"; "
                            "printf '<%s>' \"$(head -c 1)\""),
                      kb_, out_);
  EXPECT_EQ(out_.bytes, "<a>");
  EXPECT_EQ(asked, 0);
}

TEST_F(LaunchTest, DeviceFailuresFromTheChannelLastOneKept) {
  // Each message is C and one raw byte: first code 0, then code 2, which replaces it.
  LaunchOutcome r = host::RunOnTerminal(
      Shell("printf 'C\\000' >&\"$DIRMGR_CHANNEL\"; printf 'C\\002' >&\"$DIRMGR_CHANNEL\""), kb_,
      out_);
  ASSERT_TRUE(r.criticalCode);
  EXPECT_EQ(*r.criticalCode, 2);
  LaunchOutcome clean = host::RunOnTerminal(Shell("true"), kb_, out_);
  EXPECT_FALSE(clean.criticalCode);  // cleared for every launch
}

TEST_F(LaunchTest, QueriesAreAnsweredThroughTheReply) {
  // The collected bytes keep the query for good, so without this flag each later piece of output
  // would be answered again.
  bool answered = false;
  out_.onOutput = [&](Collector& c, std::string& reply) {
    if (!answered && c.bytes.find("\x1b[6n") != std::string::npos) {
      reply = "\x1b[3;4R";
      answered = true;
    }
  };
  host::RunOnTerminal(Shell("stty raw -echo; printf '\\033[6n'; head -c 6 | od -An -tx1"), kb_,
                      out_);
  EXPECT_THAT(out_.bytes, HasSubstr(" 1b 5b 33 3b 34 52"));
}

TEST_F(LaunchTest, AnswersToAChildThatNeverReadsDoNotStopThePump) {
  // More answers than the terminal's input can hold: the surplus is dropped, the child's
  // output still flows and its end is seen.
  out_.onOutput = [](Collector&, std::string& reply) { reply.assign(256 * 1024, 'r'); };
  // The short sleeps spread the 200 queries over many separate reads, each answered with 256 KiB.
  LaunchOutcome r = host::RunOnTerminal(
      Shell("stty raw -echo; i=0; while [ $i -lt 200 ]; do printf '\\033[6n'; sleep 0.001; "
            "i=$((i+1)); done; echo end"),
      kb_, out_);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_THAT(out_.bytes, HasSubstr("end"));
}

TEST_F(LaunchTest, BreakInterruptsTheChildAndIsConsumed) {
  // Without this flag the output of the trap would request a second break, because "ready" stays
  // in the collected bytes, and that one could be left pending at the end.
  bool sent = false;
  out_.onOutput = [&](Collector& c, std::string&) {
    if (!sent && c.bytes.find("ready") != std::string::npos) {
      kb_.requestBreak();
      sent = true;
    }
  };
  // A shell runs a trap only once its foreground command has ended, but wait is interrupted at
  // once; hence the sleep in the background, which the trap kills. "ready" is printed after the
  // trap is set, so the break cannot come too early.
  LaunchOutcome r = host::RunOnTerminal(
      Shell("trap 'kill $!; echo INT; exit 7' INT; sleep 30 & echo ready; wait"), kb_, out_);
  EXPECT_EQ(r.exitStatus, 7);
  EXPECT_THAT(out_.bytes, HasSubstr("INT"));
  EXPECT_FALSE(kb_.breakRequested());
}

TEST_F(LaunchTest, BreakPendingBeforeTheLaunchStaysForTheProgram) {
  // Unlike a break requested during the run, this one must neither interrupt the child nor be used
  // up.
  kb_.requestBreak();
  LaunchOutcome r = host::RunOnTerminal(Shell("echo hi"), kb_, out_);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(kb_.breakRequested());
}

// atoi stops at the first non-digit and gives 0 when there is none. Callers must check for that,
// since kill(0, ...) addresses the caller's whole process group.
pid_t PidIn(const std::string& bytes) {
  return static_cast<pid_t>(std::atoi(bytes.c_str()));
}

TEST_F(LaunchTest, KeyboardClosingWhileTheChildWaitsEndsIt) {
  kb_.setStarvedHandler([] { return false; });  // no key will ever come
  LaunchOutcome r = host::RunOnTerminal(
      Shell("echo $$; printf K >&\"$DIRMGR_CHANNEL\"; stty raw; head -c 1"), kb_, out_);
  EXPECT_TRUE(r.halted);
  const pid_t pid = PidIn(out_.bytes);
  ASSERT_GT(pid, 0);
  // Signal 0 only asks whether the process exists. One that has ended but was not waited for still
  // does, so ESRCH shows that the child was reaped as well.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(HasChild());
}

TEST_F(LaunchTest, KeyboardClosedFromOutsideEndsEvenAChildThatIgnoresHangup) {
  out_.onOutput = [this](Collector& c, std::string&) {
    if (c.bytes.find("ready") != std::string::npos) kb_.close();
  };
  // An ignored signal stays ignored in the programs the shell starts, so hangup alone would leave
  // the sleeps running for up to a minute.
  LaunchOutcome r =
      host::RunOnTerminal(Shell("trap '' HUP; echo $$ ready; sleep 30; sleep 30"), kb_, out_);
  EXPECT_TRUE(r.halted);
  const pid_t pid = PidIn(out_.bytes);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_FALSE(HasChild());
}

TEST(KeyCodes, EveryKeyWithATerminalFormComesBackAsItself) {
  std::vector<Key> keys;
  for (int c = 1; c < 256; ++c) {
    // These three cannot come back as themselves: 10 is read as Enter, 127 as Backspace, and 27
    // would join the bytes after it into a sequence.
    if (c != 10 && c != 27 && c != 127) keys.push_back(Key::Char(static_cast<uint8_t>(c)));
  }
  for (uint8_t s :
       {host::scan::Up, host::scan::Down, host::scan::Left, host::scan::Right, host::scan::Home,
        host::scan::End, host::scan::PgUp, host::scan::PgDn, host::scan::Ins, host::scan::Del}) {
    keys.push_back(Key::Extended(s));
  }
  // Codes 59 to 68 are F1 to F10. F11 and F12 are left out because the bridge types no sequence
  // for them.
  for (int f = 0; f < 10; ++f) keys.push_back(Key::Extended(static_cast<uint8_t>(59 + f)));
  std::string all;
  for (Key key : keys) {
    const std::string bytes = host::EncodeKey(key);
    ASSERT_FALSE(bytes.empty()) << int(key.code) << "/" << int(key.extended);
    EXPECT_EQ(host::DecodeKeys(bytes), std::vector<Key>{key})
        << int(key.code) << "/" << int(key.extended);
    all += bytes;
  }
  // All keys in one string: the decoder has to find each boundary without a pause or a separator
  // to help it.
  EXPECT_EQ(host::DecodeKeys(all), keys);
}

TEST(KeyCodes, TerminalTranslationsAndStrayAnswers) {
  // The letters above 127 reach the child as UTF-8, and come back as the same keys.
  EXPECT_EQ(host::EncodeKey(Key::Char(0x81)), "\xc3\xbc");
  EXPECT_EQ(host::EncodeKey(Key::Char(0xB0)), "\xe2\x96\x91");
  EXPECT_EQ(host::DecodeKeys("\xc3\xbc\xe2\x96\x91"),
            (std::vector<Key>{Key::Char(0x81), Key::Char(0xB0)}));
  EXPECT_EQ(host::EncodeKey(Key::Char(8)), "\x7f");
  // The second argument replaces the byte sent for Backspace, which is 0x7f without it.
  EXPECT_EQ(host::EncodeKey(Key::Char(8), 8), "\b");
  EXPECT_EQ(host::EncodeKey(Key::Extended(120)), "");  // Alt+1 has no terminal form
  // A CR the terminal turned into LF is still Enter; an answer nobody read is no key; a
  // lone Escape stays a key.
  EXPECT_EQ(host::DecodeKeys("a\n\x1b[12;40Rb\x1b"),
            (std::vector<Key>{Key::Char('a'), Key::Char(13), Key::Char('b'), Key::Char(27)}));
}

}  // namespace
