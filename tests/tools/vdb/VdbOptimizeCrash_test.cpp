// "vdb optimize" on the address table killed by SIGKILL at random moments:
// after each kill the next open finishes or undoes the interrupted swap, and
// the table holds every record unchanged and verifies clean. The run prints
// how many runs were killed, how many left a swap to finish, and losses.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "tests/tools/vdb/VdbFolderTest.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 100;
constexpr int kDemoCopies = 50;  // 20 demo contacts each

class VdbOptimizeCrashTest : public VdbFolderTest {
 protected:
  VdbOptimizeCrashTest() : VdbFolderTest("vesk-optcrash") {}
  void SetUp() override {
    VdbFolderTest::SetUp();
    Run(VdbCreate, {Dir(), "GAddress", "--schema", Source("data/schemas/GAddress.json")});
    for (int i = 0; i < kDemoCopies; ++i) Run(VdbImport, {Dir(), "GAddress", Source("data/demo/GAddress.tsv")});
  }

  // Runs the optimisation in a child; kills it after `delay` unless it ended
  // first. True when the kill met a running child.
  // Forks only while this process holds no table open.
  bool OptimizeAndKill(Clock::duration delay, bool noBackup) {
    const pid_t child = ::fork();
    if (child == 0) {
      VdbArgs args{Dir(), "GAddress"};
      if (noBackup) args.push_back("--no-backup");
      try {
        std::ostringstream out;
        VdbOptimize(args, out);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    const auto until = Clock::now() + delay;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the optimisation failed on its own";
    return WIFSIGNALED(status);
  }
  bool SwapLeft() const {
    for (const auto& entry : fs::directory_iterator(folder_)) {
      std::string extension = entry.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (extension == ".SWP") return true;
    }
    return false;
  }
};

TEST_F(VdbOptimizeCrashTest, AKilledOptimisationLosesNothing) {
  const std::string records = Run(VdbExport, {Dir(), "GAddress"});
  const auto start = Clock::now();
  ASSERT_FALSE(OptimizeAndKill(std::chrono::seconds(60), false)) << "one whole run first, to time it";
  const auto whole = Clock::now() - start;
  std::minstd_rand random(20261215);
  int kills = 0, swapsLeft = 0, losses = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto delay = std::chrono::duration_cast<Clock::duration>(whole * (random() % 1000) / 1000.0);
    if (OptimizeAndKill(delay, run % 2 == 1)) ++kills;
    if (SwapLeft()) ++swapsLeft;
    // The next open finishes or undoes what the kill interrupted.
    const std::string after = Run(VdbExport, {Dir(), "GAddress"});
    if (after != records) ++losses;
    EXPECT_EQ(after, records) << "run " << run;
    EXPECT_NO_THROW(Run(VdbVerify, {Dir(), "GAddress"})) << "run " << run;
    EXPECT_FALSE(SwapLeft()) << "run " << run;
  }
  std::cout << kRuns << " runs, " << kills << " killed, " << swapsLeft << " swaps finished or undone at the next open, "
            << losses << " losses (one optimisation: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count() << " ms)" << std::endl;
  EXPECT_EQ(losses, 0);
  EXPECT_GT(kills, 0);
}

}  // namespace
}  // namespace vesk
