// JSONTestSuite, a public conformance suite for JSON parsers, against the
// program's readers. Its files are named by what a parser must do: n_ reject,
// y_ accept, i_ either. The store loader rejects every n_ file as a damaged
// store, accepts the JSON of every y_ file (it may still refuse the shape),
// and no file of the suite crashes the store loader, the config reader or
// the sync archive reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faults/faults.h"
#include "ledger/archive_maker.h"
#include "ledger/ledger.h"
#include "main/settings.h"
#include "store/store.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;

// ${QUORLIN_SOURCE}/../shared/testdata/jsontestsuite: CI lays shared/ beside
// the clone.
fs::path suiteDir() {
  const char* src = std::getenv("QUORLIN_SOURCE");
  fs::path root = src != nullptr && *src != '\0' ? fs::path(src) : fs::path(QUORLIN_SOURCE_DIR);
  return root / ".." / "shared" / "testdata" / "jsontestsuite";
}

std::vector<fs::path> suiteFiles(std::string_view prefix) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(suiteDir(), ec)) {
    std::string name = e.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".json")) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class JsonTestSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(suiteDir())) {
      GTEST_SKIP() << "JSONTestSuite not found at " << suiteDir().string()
                   << " (shared/testdata/jsontestsuite beside the source tree)";
    }
  }
};

TEST_F(JsonTestSuite, EveryFileAParserMustRejectIsADamagedStore) {
  auto files = suiteFiles("n_");
  ASSERT_GT(files.size(), 100u);
  for (const auto& f : files) {
    auto s = store::LoadStore(f.string());
    ASSERT_FALSE(s) << f.filename() << " loaded as a store";
    EXPECT_TRUE(s.error().Text().starts_with(f.string() + " is damaged: ")) << s.error().Text();
  }
}

TEST_F(JsonTestSuite, EveryFileAParserMustAcceptIsReadAsJson) {
  auto files = suiteFiles("y_");
  ASSERT_GT(files.size(), 50u);
  for (const auto& f : files) {
    auto s = store::LoadStore(f.string());
    // Most are valid JSON of another shape than a store; none may be
    // refused as text that is not JSON.
    if (!s) {
      EXPECT_EQ(s.error().Text().find("invalid JSON"), std::string::npos) << s.error().Text();
    }
  }
}

TEST_F(JsonTestSuite, NoFileCrashesAnyReader) {
  auto files = suiteFiles("");
  ASSERT_GT(files.size(), 300u);
  std::vector<std::pair<std::string, std::string>> records;
  for (const auto& f : files) {
    const std::string text = faults::ReadAll(f.string());
    (void)store::LoadStore(f.string());
    (void)store::DecodeStore(text);
    (void)program::DecodeConfig(text);
    records.emplace_back("20240101000000", text);
  }
  // Every file as the body of a sync record; the one valid event among
  // them makes the replay succeed, so the others were all read and skipped.
  records.emplace_back("20240101000001", R"({"entity":"Profile","action":0,"name":"Personal"})");
  auto l = ledger::FromZip(ledger::fixture::Zip({{"1", ledger::fixture::RecordFile(records)}}), MakeDay(2024, 1, 2));
  ASSERT_TRUE(l) << l.error().Text();
  EXPECT_EQ(l->Profiles.size(), 1u);
}

}  // namespace
}  // namespace quorlin
