/*
 * Tests command-line parsing, configuration decoding and device detection. ParseFlags takes the
 * arguments and a stream for the usage text, and returns either parsed flags or an exit status.
 * DecodeConfig starts from defaults and applies what it can, keeping any error beside the result.
 * The Detect fixture builds a private tree of model files and a display-mode directory. It points
 * detectDevice and ResolveDevice at that tree through DeviceFiles, so each test controls exactly
 * what is readable.
 */
#include "main/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace quorlin::program {
namespace {

namespace fs = std::filesystem;

// Options take one or two dashes, with the value either as the next argument or after '='. Parsing
// stops at the first argument that is not an option, so "-bogus" after "extra" is never seen.
// After "--", "-device" is no longer an option and the default "auto" stays.
TEST(Flags, DeviceTakesItsValueInEveryForm) {
  struct Case {
    std::vector<std::string> args;
    std::string device;
  } cases[] = {
      {{}, "auto"},
      {{"-device", "move"}, "move"},
      {{"--device", "pp"}, "pp"},
      {{"-device=Move"}, "Move"},
      {{"--device=move", "extra", "-bogus"}, "move"},  // arguments after the options are ignored
      {{"--", "-device", "move"}, "auto"},
  };
  for (const auto& c : cases) {
    auto p = ParseFlags(c.args, stderr);
    // The test stops here on failure because the next line dereferences the flags; the argument
    // count tells the cases apart.
    ASSERT_TRUE(p.flags) << c.args.size();
    EXPECT_EQ(p.flags->device, c.device);
  }
}

// Help ends with status 0 and a mistake with status 2, both without flags. A missing value and a
// triple dash each count as mistakes. Every case writes the usage, which is checked in the sink.
TEST(Flags, HelpExitsZeroAndMistakesExitTwo) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{"-h"}, 0}, {{"-help"}, 0}, {{"--help"}, 0}, {{"-bogus"}, 2}, {{"-device"}, 2}, {{"---device=pp"}, 2}};
  for (const auto& c : cases) {
    // A temporary file stands in for the stream so the usage can be read back; the rewind moves
    // the position from the end of the writes to the start.
    std::FILE* sink = std::tmpfile();
    auto p = ParseFlags(c.args, sink);
    EXPECT_FALSE(p.flags) << c.args[0];
    EXPECT_EQ(p.exitStatus, c.status) << c.args[0];
    std::rewind(sink);
    char buf[512] = {};
    // At most 511 bytes are read, so the device list must appear within the first 511 bytes of the
    // usage.
    size_t n = std::fread(buf, 1, sizeof buf - 1, sink);
    EXPECT_NE(std::string(buf, n).find("auto | pp (Paper Pro) | move (Paper Pro Move)"), std::string::npos);
    std::fclose(sink);
  }
}

// What a file descriptor of this process received while fn ran.
template <class F>
std::string captured(int fd, F fn) {
  // fflush(nullptr) before the swap keeps earlier buffered output out of the capture. The second
  // flush pushes whatever fn buffered into tmp before the saved descriptor is put back.
  std::FILE* tmp = std::tmpfile();
  std::fflush(nullptr);
  const int saved = ::dup(fd);
  ::dup2(::fileno(tmp), fd);
  fn();
  std::fflush(nullptr);
  ::dup2(saved, fd);
  ::close(saved);
  std::rewind(tmp);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, tmp)) out.append(buf, n);
  std::fclose(tmp);
  return out;
}

// The usage asked for goes where a mistake's usage goes, standard error, as
// the program itself prints it; standard output stays empty.
TEST(Flags, HelpPrintsTheUsageOnStandardError) {
  for (const char* arg : {"-h", "-help", "--help", "--h"}) {
    ParsedFlags p;
    std::string err;
    // The outer capture takes descriptor 1 and the inner one descriptor 2, so text on either is
    // seen. "--h" is checked as a form of help too.
    const std::string out = captured(1, [&] { err = captured(2, [&] { p = ParseFlags({arg}, stderr); }); });
    EXPECT_FALSE(p.flags) << arg;
    EXPECT_EQ(p.exitStatus, 0) << arg;
    EXPECT_EQ(out, "") << arg;
    EXPECT_NE(err.find("-device string"), std::string::npos) << arg;
    EXPECT_NE(err.find("auto | pp (Paper Pro) | move (Paper Pro Move) | pure (Paper Pure) | rm2 (reMarkable 1 and 2)"
                       " (default \"auto\")"),
              std::string::npos)
        << arg;
  }
}

// Keys match without regard to case, and the defaults are "America/Toronto" and 30 minutes. A
// field of the wrong type sets err but leaves that field at its default, while the other fields
// still apply: {"timezone":5,"refresh_minutes":7} gives 7 minutes. Text that is not well-formed,
// or not an object, changes nothing. Null values and unknown keys raise no error.
TEST(Config, DecodingRules) {
  struct Case {
    const char* text;
    std::string url;
    std::string zone;
    int64_t minutes;
    bool err;
  } cases[] = {
      {R"({"dropbox_url":"https://x/s","timezone":"Europe/Paris","refresh_minutes":10})", "https://x/s",
       "Europe/Paris", 10, false},
      {R"({"Dropbox_URL":"https://x/s"})", "https://x/s", "America/Toronto", 30, false},
      {R"({"refresh_minutes":"10","timezone":"UTC"})", "", "UTC", 30, true},
      {R"({"refresh_minutes":2.5})", "", "America/Toronto", 30, true},
      {R"({"timezone":5,"refresh_minutes":7})", "", "America/Toronto", 7, true},
      {R"({"timezone":"UTC",)", "", "America/Toronto", 30, true},  // not well-formed: nothing changes
      {R"(["timezone"])", "", "America/Toronto", 30, true},
      {R"({"timezone":null,"other":[1,2]})", "", "America/Toronto", 30, false},
  };
  for (const auto& c : cases) {
    auto r = DecodeConfig(c.text);
    EXPECT_EQ(r.config.DropboxURL, c.url) << c.text;
    EXPECT_EQ(r.config.Timezone, c.zone) << c.text;
    EXPECT_EQ(r.config.RefreshMinutes, c.minutes) << c.text;
    EXPECT_EQ(r.err.has_value(), c.err) << c.text;
  }
}

// The error reads "open <path>: <system message>", and the configuration keeps its defaults.
TEST(Config, MissingFileKeepsDefaultsAndReportsTheReadError) {
  auto r = ReadConfig("/nonexistent/config.json");
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err->Text(), "open /nonexistent/config.json: No such file or directory");
  EXPECT_EQ(r.config.RefreshMinutes, 30);
}

class Detect : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own root, named after the test, and it is emptied first so files left
    // from an earlier run cannot decide a result.
    root = fs::path(::testing::TempDir()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root);
    fs::create_directories(root / "drm");
    files.models = {(root / "machine").string(), (root / "model").string(), (root / "compatible").string(),
                    (root / "hwrevision").string()};
    files.drmDir = (root / "drm").string();
  }
  void write(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << s;
  }
  fs::path root;
  DeviceFiles files;
};

// The model files are read in the order machine, model, compatible, hwrevision; the first one
// holding a marker decides, and with none the answer is "pp". Within one file, the move markers
// are looked for before the pp ones.
TEST_F(Detect, ModelFilesInOrderWithMoveMarkersFirst) {
  EXPECT_EQ(detectDevice(files), "pp");  // nothing readable
  write(root / "compatible", "rm,ferrari");
  EXPECT_EQ(detectDevice(files), "pp");
  write(root / "model", std::string("reMarkable Paper Pro Move\0", 26));  // capital M, found after lowering
  EXPECT_EQ(detectDevice(files), "move");
  write(root / "machine", "something else");  // no marker: passes on
  EXPECT_EQ(detectDevice(files), "move");
  write(root / "machine", "Ferrari chiappa");  // Move markers are tested first
  EXPECT_EQ(detectDevice(files), "move");
  write(root / "machine", "ferrari");
  EXPECT_EQ(detectDevice(files), "pp");
}

// The display modes are consulted when no model file holds a marker. A second card reporting
// 1696x954 turns the answer from "pp" to "move".
TEST_F(Detect, DisplayModesWhenNoModelFileTells) {
  write(root / "drm/card0-DSI-1/modes", "1620x2160\n");
  EXPECT_EQ(detectDevice(files), "pp");
  write(root / "drm/card1-DSI-1/modes", "1696x954\n");
  EXPECT_EQ(detectDevice(files), "move");
}

// Each marker of the Paper Pure and the reMarkable 1 and 2, alone in each
// file it may be found in, and the modes of their panel either way round.
TEST_F(Detect, PaperPureAndRemarkableMarkersInEveryFile) {
  struct Case {
    const char* file;
    std::string content;
  } cases[] = {
      {"machine", "tatsu"},
      {"model", std::string("reMarkable 2.0\0", 15)},
      {"model", "reMarkable 1.0"},
      {"compatible", std::string("remarkable,zero-sugar\0fsl,imx7d", 32)},
      {"compatible", "remarkable,zero-gravitas"},
      {"compatible", "remarkable,tatsu"},
      {"hwrevision", "tatsu 1.0\n"},
      {"drm/card0-DSI-1/modes", "1404x1872\n"},
      {"drm/card0-DSI-1/modes", "1872x1404\n"},
  };
  // Each case starts from an empty tree, so the single marker written is all that can be found.
  for (const Case& c : cases) {
    fs::remove_all(root);
    fs::create_directories(root / "drm");
    write(root / c.file, c.content);
    EXPECT_EQ(detectDevice(files), "pure") << c.file << ": " << c.content;
  }
}

// The Paper Pro and Move markers keep their precedence: a file that names
// one of them is not read as a Paper Pure because it also says "tatsu", and
// an earlier file decides before /etc/hwrevision.
TEST_F(Detect, PaperProAndMoveMarkersComeFirst) {
  // compatible comes before hwrevision, so its "ferrari" decides even though hwrevision and
  // compatible both say "tatsu".
  write(root / "hwrevision", "tatsu 1.0\n");
  write(root / "compatible", "ferrari tatsu");
  EXPECT_EQ(detectDevice(files), "pp");
  write(root / "compatible", "chiappa");
  EXPECT_EQ(detectDevice(files), "move");
  fs::remove(root / "compatible");
  EXPECT_EQ(detectDevice(files), "pure");
  fs::remove(root / "hwrevision");
  write(root / "drm/card0-DSI-1/modes", "954x1696\n1404x1872\n");
  EXPECT_EQ(detectDevice(files), "move");
}

// Only exact lowercase device names are taken from the flag. Any other value, including a
// different case, falls back to detection: "Move" gives "move" while the model says chiappa, and
// "pp" once it says ferrari.
TEST_F(Detect, FlagOverridesOnlyWhenExact) {
  write(root / "model", "chiappa");
  EXPECT_EQ(ResolveDevice("pp", files), "pp");
  EXPECT_EQ(ResolveDevice("move", files), "move");
  EXPECT_EQ(ResolveDevice("Move", files), "move");  // detected, not taken from the flag
  write(root / "model", "ferrari");
  EXPECT_EQ(ResolveDevice("Move", files), "pp");
  EXPECT_EQ(ResolveDevice("auto", files), "pp");
  EXPECT_EQ(ResolveDevice("pure", files), "pure");
  EXPECT_EQ(ResolveDevice("rm2", files), "rm2");
  EXPECT_EQ(ResolveDevice("RM2", files), "pp");
}

}  // namespace
}  // namespace quorlin::program
