// quorlin-tool replay, run as the user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ledger/archive_maker.h"

namespace quorlin::ledger {
namespace {

using namespace ledger::fixture;

// Result of one tool run: status is the exit code, or -1 when the child did not exit normally (for
// example, when a signal ended it); out and err hold what it wrote to stdout and stderr.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, because the
// unopened stream yields no characters.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LedgerReplayTool : public ::testing::Test {
 protected:
  // Skips when the build directory is unknown, since the tool's path is built from it. mkdtemp
  // fills in the XXXXXX in place, so the pattern must be a writable array, not a string literal.
  void SetUp() override {
    const char* build = std::getenv("QUORLIN_BUILD");
    if (build == nullptr) GTEST_SKIP() << "QUORLIN_BUILD is not set (run through ctest)";
    tool_ = std::string(build) + "/bin/quorlin-tool";
    char pattern[] = "/tmp/ledger-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // dir_ stays empty when SetUp skipped before mkdtemp, so nothing is removed then. The quotes
  // keep the path a single shell word.
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // The temporary ofstream is flushed and closed at the end of the statement, so the file is
  // complete before the tool reads it.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Puts the tool path and the "replay" subcommand in front of the caller's arguments, so argv[0]
  // is the executable itself. The child sends fds 1 and 2 to files that are truncated on each run,
  // so an earlier run's output never mixes in. If execv fails, _exit(127) ends the child without
  // running the parent's exit handlers. The parent reads both files only after waitpid returns.
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), {tool_, "replay"});
    const std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      std::vector<char*> argv;
      // Since C++17, data() on a non-const string gives the char* that execv takes. The strings
      // live in this child's copy of args until exec.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  std::string tool_, dir_;
};

TEST_F(LedgerReplayTool, PrintsTheLedgerAsOneJsonObject) {
  const std::string archive = write(
      "cache.zip",
      Zip({{.name = "info.txt", .data = "a:b:Pixel <8>"},
           {.name = "1",
            .data = Gzip(RecordFile({
                {"20240301090000", R"({"entity":"Profile","name":"Main","isDefault":true,"startingBalance":100.5})"},
                {"20240302102030",
                 R"({"entity":"Transaction","action":0,"type":"Income","date":"2024-03-01","categoryName":"Pay",)"
                 R"("amount":0.1,"note":" a\"b ","recurring":true,"recurringType":"monthly","endDate":"2024-04-01"})"},
                {"20240303000000", "not an event"},
            }))}}));
  const Outcome r = run({archive, "--today", "2024-03-15"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            R"({"profiles":[{"name":"Main","default":true,"starting":100.5}],"txs":[)"
            R"({"income":true,"date":"2024-03-01","category":"Pay","amount":0.1,"note":"a\"b","profile":"Main",)"
            R"("recurring":true,"occ":1,"seq":1,"id":""},)"
            R"({"income":true,"date":"2024-04-01","category":"Pay","amount":0.1,"note":"a\"b","profile":"Main",)"
            R"("recurring":true,"occ":2,"seq":2,"id":""}],)"
            R"("events":2,"unmatched":0,"last_event":"2024-03-02 10:20:30","device":"Pixel \u003c8\u003e"})"
            "\n");

  // --today moves the horizon of series without an end; no stamp reads: null.
  const std::string open = write(
      "open.zip", Zip({{.name = "1",
                        .data = RecordFile({{"x", R"({"entity":"Transaction","action":0,"date":"2024-03-31",)"
                                                  R"("recurring":true,"recurringType":"monthly"})"}})}}));
  // Uses the --today=VALUE form before the archive, and a record file that is not gzipped. The
  // stamp "x" does not read as a time, hence null.
  const Outcome later = run({"--today=2024-04-02", open});
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_NE(later.out.find(R"("date":"2024-05-31")"), std::string::npos) << later.out;
  EXPECT_EQ(later.out.find(R"("date":"2024-06-30")"), std::string::npos) << later.out;
  EXPECT_NE(later.out.find(R"("last_event":null)"), std::string::npos) << later.out;
}

// A note cut inside an emoji by the phone holds half a surrogate pair: its
// transaction is kept, the half read as U+FFFD.
TEST_F(LedgerReplayTool, KeepsTransactionsWhoseNotesHoldHalfASurrogatePair) {
  // Day i+1 gets notes[i]. These hold a lone high surrogate, a lone low one, a valid pair, and a
  // lone high one at the very end.
  std::vector<std::pair<std::string, std::string>> records;
  const char* notes[] = {"plain", R"(cut \ud83d)", R"(\ude00 end)", R"(pair \ud83c\udf55)", "more", R"(\ud83d)"};
  for (int i = 0; i < 6; ++i) {
    records.push_back({"2024030" + std::to_string(i + 1) + "090000",
                       R"({"entity":"Transaction","action":0,"date":"2024-03-0)" + std::to_string(i + 1) +
                           R"(","categoryName":"Food","amount":1,"note":")" + notes[i] + R"("})"});
  }
  const std::string archive = write("cut.zip", Zip({{.name = "1", .data = Gzip(RecordFile(records))}}));
  const Outcome r = run({archive, "--today", "2024-03-15"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each transaction prints its category once, so six matches means none was dropped. The search
  // resumes at at+1 so it never finds the same match twice.
  size_t txs = 0;
  for (size_t at = r.out.find(R"("category":"Food")"); at != std::string::npos;
       at = r.out.find(R"("category":"Food")", at + 1)) {
    ++txs;
  }
  EXPECT_EQ(txs, 6u) << r.out;
  // These bytes are the UTF-8 form of U+FFFD.
  EXPECT_NE(r.out.find("\"note\":\"cut \xEF\xBF\xBD\""), std::string::npos) << r.out;
  // The valid pair becomes one four-byte UTF-8 character.
  EXPECT_NE(r.out.find("\"note\":\"pair \xF0\x9F\x8D\x95\""), std::string::npos) << r.out;
}

// Archive failures exit with 1 and usage errors with 2. Only the start of stderr is compared, so
// any text after the message is allowed.
TEST_F(LedgerReplayTool, ReportsErrorsOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of it
  };
  const std::string notZip = write("notzip", "hello");
  // Holds only info.txt, so there are no records to replay.
  const std::string empty = write("empty.zip", Zip({{.name = "info.txt", .data = "a:b:c"}}));
  const std::vector<Case> cases = {
      {{notZip}, 1, "not a zip archive: Not a zip archive\n"},
      {{empty, "--today", "2024-01-01"}, 1, "no sync records found in the folder\n"},
      {{dir_ + "/missing.zip"}, 1, "open " + dir_ + "/missing.zip: No such file or directory\n"},
      {{notZip, "--today", "2024-1-1"}, 2, "quorlin-tool replay: --today wants YYYY-MM-DD"},
      {{}, 2, "quorlin-tool replay: which archive?"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    // When err is shorter than the expected text, substr(0, n) returns all of err and the
    // comparison fails; it does not throw.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

}  // namespace
}  // namespace quorlin::ledger
