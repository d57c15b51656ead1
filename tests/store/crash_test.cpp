// A save killed at any moment must leave a store file that loads and holds
// either the old or the new store in full.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "store/store.h"
#include "store/temp_dir.h"

namespace quorlin::store {
namespace {

Store storeOf(int entries, const std::string& category) {
  Store s;
  for (int i = 0; i < entries; ++i) {
    s.Entries.push_back({.ID = "20240101T000000." + std::to_string(100000000 + i), .Income = i % 3 == 0,
                         .Date = "2024-01-02", .Amount = 1.25 * i, .Category = category,
                         .Account = "Bank", .Note = std::string(i % 40, 'n')});
  }
  s.entriesSeen = true;
  s.Accounts = {"Bank", category};
  return s;
}

TEST(StoreCrash, KilledSavesLeaveTheOldOrTheNewStore) {
  // A killed process leaves the same files on any filesystem; in memory the
  // flushes to the disk cost nothing and the test stays short.
  quorlin::testing::TempDir dir(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
  const std::string path = dir.Path("entries.json");
  const Store a = storeOf(300, "Old"), b = storeOf(120, "New");
  ASSERT_TRUE(a.Save(path));

  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  int sawA = 0, sawB = 0;
  for (int round = 0; round < 300; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      char go = 1;
      (void)!::write(ready[1], &go, 1);
      for (int i = 0;; ++i) (void)(i % 2 ? a : b).Save(path);
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto got = LoadStore(path);
    ASSERT_TRUE(got) << "round " << round << ": " << got.error().Text();
    ASSERT_TRUE(*got == a || *got == b) << "round " << round;
    (*got == a ? sawA : sawB)++;
    // The previous version, when the kill left one, is whole as well.
    if (std::filesystem::exists(path + ".bak")) {
      auto bak = LoadStore(path + ".bak");
      ASSERT_TRUE(bak) << "round " << round << ": " << bak.error().Text();
      ASSERT_TRUE(*bak == a || *bak == b) << "round " << round;
    }
  }
  RecordProperty("old", sawA);
  RecordProperty("new", sawB);
}

}  // namespace
}  // namespace quorlin::store
