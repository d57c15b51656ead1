// quorlin-tool store fmt|csv, run as the user runs it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "backup/backup.h"
#include "base/file.h"
#include "store/store.h"
#include "store/temp_dir.h"

// Declared so that posix_spawn below hands the tool this test's own environment, QUORLIN_BUILD
// included.
extern char** environ;

namespace quorlin::store {
namespace {

// Status stays -1 when the spawn fails or the tool does not exit normally, and no test expects -1.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

std::string toolPath() {
  // When QUORLIN_BUILD is set it wins over the path derived from this test's own executable.
  if (const char* build = std::getenv("QUORLIN_BUILD")) return std::string(build) + "/bin/quorlin-tool";
  // Run by hand: the tests land in BUILD/tests, the tool in BUILD/bin.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/quorlin-tool")
      .string();
}

// Standard output and error go to two files in dir, truncated on each call, so each run reads only
// its own output. The call waits for the tool to end, then reads at most 1 MiB (1 << 20) of each
// file.
ToolRun runTool(const std::vector<std::string>& args, const quorlin::testing::TempDir& dir) {
  const std::string outPath = dir.Path("stdout"), errPath = dir.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // argv[0] must be the full path because posix_spawn, unlike posix_spawnp, does not search PATH.
  std::vector<std::string> all = {toolPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The char pointers point into `all`, which lives until the spawn has returned.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ToolRun r;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << argv[0];
  // The EXPECT above has already recorded the failure; the caller gets status -1 and empty output.
  if (rc != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool ended by a signal reports -1 rather than a signal number.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // An output file that cannot be read counts as empty.
  r.out = file::Read(outPath, 1 << 20).value_or("");
  r.err = file::Read(errPath, 1 << 20).value_or("");
  return r;
}

// Input with keys in other letter case and an unknown key must come out of fmt exactly as the
// library's own Encode of LoadStore writes it.
TEST(StoreTool, PrintsTheBytesSaveAndTheCsvCopyWouldWrite) {
  quorlin::testing::TempDir dir;
  const std::string path = dir.Path("in.json");
  // Compact, with keys in other letter case and an unknown key.
  ASSERT_TRUE(file::WriteSynced(path,
                                R"({"ENTRIES":[{"id":"b","date":"2024-01-02","amount":1234.567,"category":"A, B",)"
                                R"("account":"Bank","note":" x"},{"id":"a","Income":true,"date":"2024-01-01",)"
                                R"("amount":12.5,"category":"Pay"}],"hidden":{"expense":["<x>"]},"v":1})",
                                0600));
  auto loaded = LoadStore(path);
  ASSERT_TRUE(loaded);

  ToolRun fmt = runTool({"store", "fmt", path}, dir);
  EXPECT_EQ(fmt.status, 0) << fmt.err;
  EXPECT_EQ(fmt.out, *loaded->Encode());
  EXPECT_TRUE(fmt.out.ends_with("\\u003cx\\u003e\"\n    ]\n  }\n}"));
  EXPECT_EQ(fmt.err, "");

  ToolRun csv = runTool({"store", "csv", path}, dir);
  EXPECT_EQ(csv.status, 0) << csv.err;
  // Rows are ordered by date although "b" comes first in the file. Amounts are rounded to two
  // places (1234.567 becomes 1234.57, 12.5 becomes 12.50), and fields with a comma or a leading
  // space are quoted.
  EXPECT_EQ(csv.out,
            "Date,Type,Amount,Category,Account,Note\n"
            "2024-01-01,Income,12.50,Pay,,\n"
            "2024-01-02,Expense,1234.57,\"A, B\",Bank,\" x\"\n");
}

TEST(StoreTool, DamagedFilesAndBadArgumentsFail) {
  quorlin::testing::TempDir dir;
  const std::string path = dir.Path("bad.json");
  // "123" is valid JSON but not a store, so both modes must fail with status 1 and print nothing
  // on standard output.
  ASSERT_TRUE(file::WriteSynced(path, "123", 0600));
  for (const char* mode : {"fmt", "csv"}) {
    ToolRun r = runTool({"store", mode, path}, dir);
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_TRUE(r.err.starts_with(path + " is damaged: ")) << r.err;
  }
  // An unknown mode and a missing path are usage errors, status 2, distinct from the damaged-file
  // status 1.
  EXPECT_EQ(runTool({"store", "print", path}, dir).status, 2);
  EXPECT_EQ(runTool({"store", "fmt"}, dir).status, 2);
}

}  // namespace
}  // namespace quorlin::store
