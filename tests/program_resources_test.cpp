// Hundreds of passes through items and error screens leave nothing behind: no open file,
// no child process, no thread and no memory grows from one pass to the next.
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "tests/support/dirmgr_harness.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count, since its allocator bypasses the C library's statistics.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::size_t CountEntries(const char* dir) {
  std::size_t count = 0;
  if (DIR* d = opendir(dir)) {
    while (dirent* entry = readdir(d)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(d);
  }
  return count;
}

// Processes whose parent is this one, zombies included.
std::size_t CountChildren() {
  std::size_t count = 0;
  const std::string self = std::to_string(getpid());
  if (DIR* d = opendir("/proc")) {
    while (dirent* entry = readdir(d)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("PPid:", 0) == 0) {
          if (line.substr(line.find_first_not_of(" \t", 5)) == self) ++count;
          break;
        }
      }
    }
    closedir(d);
  }
  return count;
}

std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

struct Sample {
  std::size_t fds, children, threads, heap;
};

TEST(Resources, HundredsOfPassesThroughItemsAndErrorScreensLeaveNothingBehind) {
  testsupport::Workspace ws;
  ws.SetMode(0);
  ws.Write("FILE.TXT", "x\r\n");
  const std::string round = testsupport::kNotices + "3\nn" +          // a listing
                            testsupport::kNotices + "8\nNOSUCH\nn" +  // the general error screen
                            testsupport::kNotices + "1\nn\nY\nNOSUCH\nn" +  // the path error screen
                            testsupport::kNotices + "7\nNOSUCH\n*.X\n" +  // a delete and its delay
                            testsupport::kNotices + "5\nNOSUCH\nDST\n*.X\nn" +  // a failed move
                            testsupport::kNotices + "0\n";                      // no item
  constexpr int kRounds = 50;                                                   // six passes each
  std::string keys;
  for (int i = 0; i < kRounds; ++i) keys += round + "{SNAP s}";

  std::vector<Sample> samples;
  samples.reserve(kRounds);
  auto run = testsupport::RunInProcess(
      ws, keys,
      testsupport::ProgramOptions().WithoutDelayScreens().WithOnSnap(
          [&](const std::string&, host::HeadlessMachine&) {
            samples.push_back({CountEntries("/proc/self/fd"), CountChildren(),
                               CountEntries("/proc/self/task"), HeapInUse()});
          }));
  EXPECT_TRUE(run.result.halted);
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(kRounds));
  // Every round ended where it began: at the first notice of a pass.
  EXPECT_TRUE(testsupport::HasAt(testsupport::Row(run.screen, 1), 1, testsupport::kNoticeOne));

  // After a few rounds everything that is allocated once has been.
  const Sample& early = samples[4];
  const Sample& late = samples.back();
  EXPECT_EQ(late.fds, early.fds);
  EXPECT_EQ(late.children, 0u);
  EXPECT_EQ(late.threads, early.threads);
  // 45 rounds, 270 passes: a leak of 64 bytes a pass would break this bound.
  EXPECT_LT(late.heap, early.heap + 16 * 1024) << "early " << early.heap << " late " << late.heap;
}

}  // namespace
