// make install-tablet against a real OpenSSH server that the test starts on
// 127.0.0.1, with a throwaway host key and user key, installing into a
// temporary folder that stands in for the tablet's launcher folder. The
// package is a small fake with the real manifest; no test ever names the
// tablet's own address.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <simdjson.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "e2e/harness.h"
#include "main/settings.h"
#include "tools/run_command.h"

namespace quorlin::install {
namespace {

using namespace std::chrono_literals;
using e2e::fs::path;
using e2e::ReadFile;
using e2e::SourcePath;
using e2e::WriteFile;
using testing::Ran;
using testing::RunCommand;
namespace fs = std::filesystem;

// A TCP port on 127.0.0.1 that was free a moment ago; closed, so nothing
// answers there until someone listens.
int closedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// sshd on 127.0.0.1 accepting only the test's key, for root, as the tablet
// does. Logins get a home of their own so the machine's dotfiles stay out.
class Sshd {
 public:
  explicit Sshd(const path& dir) : dir_(dir) {
    fs::create_directories(dir / "home");
    for (const char* key : {"host_key", "user_key"}) {
      const Ran r = RunCommand({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir / key).string()});
      if (r.status != 0) {
        why_ = "ssh-keygen: " + r.err;
        return;
      }
    }
    if (::geteuid() != 0) {
      why_ = "the installer logs in as root, so its tests run as root";
      return;
    }
    // Debian's service makes this folder; sshd refuses to start without it.
    std::error_code ec;
    fs::create_directories("/run/sshd", ec);
    port_ = closedPort();
    WriteFile(dir / "sshd_config", "ListenAddress 127.0.0.1\nPort " + std::to_string(port_) +
                                       "\nHostKey " + (dir / "host_key").string() +
                                       "\nPidFile none\nUsePAM no\nStrictModes no\nAuthorizedKeysFile " +
                                       (dir / "user_key.pub").string() +
                                       "\nPermitRootLogin yes\nPasswordAuthentication no\n"
                                       "KbdInteractiveAuthentication no\nSetEnv HOME=" +
                                       (dir / "home").string() + "\n");
    proc_.emplace(std::vector<std::string>{"/usr/sbin/sshd", "-D", "-f", (dir / "sshd_config").string(), "-E",
                                           (dir / "sshd.log").string()});
    const bool up = e2e::Eventually(
        [&] { return ReadFile(dir / "sshd.log").find("Server listening") != std::string::npos || proc_->Wait(0ms); },
        10s);
    if (!up || proc_->Wait(0ms)) why_ = "sshd did not start: " + ReadFile(dir / "sshd.log");
  }
  ~Sshd() {
    if (proc_) proc_->Signal(SIGTERM);
  }
  // Empty when the server runs; otherwise why it does not.
  const std::string& Why() const { return why_; }
  int Port() const { return port_; }
  std::string SshOpts() const {
    return "-F none -i " + (dir_ / "user_key").string() +
           " -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
           " -o LogLevel=ERROR";
  }

 private:
  path dir_;
  int port_ = 0;
  std::string why_;
  std::optional<e2e::Process> proc_;
};

// Every file under dir with its content and permission bits: what "changed
// nothing" compares.
std::map<std::string, std::string> snapshot(const path& dir) {
  std::map<std::string, std::string> all;
  if (!fs::exists(dir)) return all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto perms = static_cast<unsigned>(e.status().permissions());
    all[fs::relative(e.path(), dir).string()] =
        std::to_string(perms) + (e.is_regular_file() ? ":" + ReadFile(e.path()) : "/");
  }
  return all;
}

class InstallTablet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new path(fs::path(::testing::TempDir()) / ("quorlin-install-" + std::to_string(::getpid())));
    fs::remove_all(*root_);
    sshd_ = new Sshd(*root_ / "sshd");
  }
  static void TearDownTestSuite() {
    delete sshd_;
    fs::remove_all(*root_);
    delete root_;
  }

  void SetUp() override {
    if (!sshd_->Why().empty()) GTEST_SKIP() << "no ssh server to install to: " << sshd_->Why();
    dir = e2e::TestDir();
    // The launcher's folder on the "tablet"; the app's folder goes inside.
    fs::create_directories(dir / "tablet/appload");
    dest = dir / "tablet/appload/quorlin";
    // A package as make package lays it out, with a stand-in executable.
    package = dir / "package/quorlin";
    fs::create_directories(package);
    WriteFile(package / "quorlin", "#!/bin/sh\necho new\n");
    fs::permissions(package / "quorlin", fs::perms(0755));
    fs::copy_file(SourcePath("packaging/tablet/external.manifest.json"), package / "external.manifest.json");
    fs::copy_file(SourcePath("packaging/tablet/INSTALL.txt"), package / "INSTALL.txt");
    WriteFile(package / "icon.png", "not really a png");
    // The fallback faces beside the program; a name with a space and a quote
    // shows that it reaches the tablet's shell as one word.
    fs::create_directories(package / "fonts");
    WriteFile(package / "fonts/NotoSansThai-Regular.ttf", "thai face");
    WriteFile(package / "fonts/It's CJK.ttc", "cjk face, a little longer");
  }

  static constexpr const char* kFonts[] = {"fonts/NotoSansThai-Regular.ttf", "fonts/It's CJK.ttc"};

  // make install-tablet with HOST=127.0.0.1, the test's server, folder and
  // package, and the settings given.
  Ran install(std::vector<std::string> settings, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {"/usr/bin/make",
                                     "--no-print-directory",
                                     "-C",
                                     SourcePath(""),
                                     "install-tablet",
                                     "HOST=127.0.0.1",
                                     "DEST=" + dest.string(),
                                     "PACKAGE=" + (dir / "package").string(),
                                     "SSH_OPTS=" + sshd_->SshOpts()};
    bool portGiven = false;
    for (const auto& s : settings) portGiven |= s.starts_with("PORT=");
    if (!portGiven) argv.push_back("PORT=" + std::to_string(sshd_->Port()));
    argv.insert(argv.end(), settings.begin(), settings.end());
    // Not the make that may be running this test: its flags are its own.
    env.emplace("MAKEFLAGS", "");
    env.emplace("MAKELEVEL", "");
    return RunCommand(argv, env);
  }

  static inline path* root_ = nullptr;
  static inline Sshd* sshd_ = nullptr;
  path dir, dest, package;
};

TEST_F(InstallTablet, AFirstInstallCopiesThePackageAndSaysWhatNext) {
  // A folder named with a slash at its end is the same folder.
  const Ran r = install({"DEST=" + dest.string() + "/"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* f : {"quorlin", "external.manifest.json", "INSTALL.txt", "icon.png"}) {
    EXPECT_EQ(ReadFile(dest / f), ReadFile(package / f)) << f;
  }
  for (const char* f : kFonts) {
    EXPECT_EQ(ReadFile(dest / f), ReadFile(package / f)) << f;
    EXPECT_EQ(fs::status(dest / f).permissions() & fs::perms::all, fs::perms(0644)) << f;
  }
  EXPECT_EQ(fs::status(dest / "quorlin").permissions() & fs::perms::all, fs::perms(0755));
  // Only the package arrived: no data files made up, no scratch files left.
  EXPECT_EQ(snapshot(dest).size(), 4u + 1u + std::size(kFonts));
  EXPECT_NE(r.out.find("quorlin                  installed (19 bytes)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fonts/                   installed (2 files, 34 bytes)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("make install-tablet LINK="), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Next: refresh the app list in AppLoad and open Quorlin."), std::string::npos) << r.out;
}

TEST_F(InstallTablet, AnUpgradeKeepsTheDataAndRenamesTheNewProgramIntoPlace) {
  fs::create_directories(dest / "backups");
  WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
  fs::permissions(dest / "quorlin", fs::perms(0755));
  WriteFile(dest / "config.json", "{\"dropbox_url\": \"https://example.invalid/s/x?dl=0\"}\n");
  WriteFile(dest / "entries.json", "{\"entries\": [1]}\n");
  WriteFile(dest / "entries.json.bak", "{\"entries\": []}\n");
  WriteFile(dest / "cache.zip", "PK cached");
  WriteFile(dest / "backups/2026-01-02_auto.json", "{}\n");
  WriteFile(dest / "backups/2026-01-02_auto.csv", "date\n");
  WriteFile(dest / "quorlin.log", "old log\n");
  // The faces of the version before: one the package replaces, one it no
  // longer ships (removed), and a folder that is no face (left alone).
  fs::create_directories(dest / "fonts/not a face");
  WriteFile(dest / "fonts/NotoSansThai-Regular.ttf", "old thai face");
  WriteFile(dest / "fonts/Dropped 'old'.ttf", "old face");
  // The program as a running copy holds it: a second name for the same file.
  fs::create_hard_link(dest / "quorlin", dir / "running");
  auto data = snapshot(dest);
  data.erase("quorlin");
  for (const char* f : kFonts) data.erase(f);
  data.erase("fonts/Dropped 'old'.ttf");

  const Ran r = install({});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(dest / "quorlin"), ReadFile(package / "quorlin"));
  // A new file took the name; the old one was never written to.
  EXPECT_EQ(ReadFile(dir / "running"), "#!/bin/sh\necho old\n");
  EXPECT_FALSE(fs::equivalent(dest / "quorlin", dir / "running"));
  for (const char* f : kFonts) EXPECT_EQ(ReadFile(dest / f), ReadFile(package / f)) << f;
  auto after = snapshot(dest);
  for (const char* f : {"quorlin", "external.manifest.json", "INSTALL.txt", "icon.png"}) after.erase(f);
  for (const char* f : kFonts) after.erase(f);
  EXPECT_EQ(after, data) << "the data files are byte-identical";
  EXPECT_NE(r.out.find("quorlin                  replaced"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fonts/                   replaced (2 files, 34 bytes)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fonts/Dropped 'old'.ttf  removed (no longer part of the package)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("left as they were: config.json entries.json entries.json.bak cache.zip backups"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Next: close Quorlin if it is open"), std::string::npos) << r.out;
}

TEST_F(InstallTablet, ALinkIsCheckedAndWrittenIntoAConfigTheProgramReads) {
  const path zip = dir / "folder.zip";
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), zip.string()}).status, 0);
  e2e::FakeDropbox fake(zip, "ok");
  auto env = fake.Env();
  const std::string tool = "TOOL=" + e2e::BuildPath("bin/quorlin-tool");
  struct Case {
    const char* name;
    std::optional<std::string> old;  // config.json before
    std::vector<std::string> settings;
    const char* tz;  // this computer's zone, through TZ
    program::Config want;
  } cases[] = {
      {"first config, this computer's zone", std::nullopt, {"LINK=" + fake.Link()}, "America/Halifax",
       {fake.Link(), "America/Halifax", 30}},
      // The other settings stay; a key in other letter case is the same key.
      {"over an old one, the zone given", "{\"refresh_minutes\": 12, \"Dropbox_URL\": \"https://old.invalid/\"}",
       {"LINK=" + fake.Link(), "TIMEZONE=Asia/Tokyo"}, "America/Halifax", {fake.Link(), "Asia/Tokyo", 12}},
      {"only the zone", "{\"dropbox_url\": \"https://kept.invalid/\", \"timezone\": \"UTC\"}",
       {"TIMEZONE=Europe/Paris"}, "America/Halifax", {"https://kept.invalid/", "Europe/Paris", 30}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    if (c.old) WriteFile(dest / "config.json", *c.old);
    std::vector<std::string> settings = c.settings;
    settings.push_back(tool);
    env["TZ"] = c.tz;
    const Ran r = install(settings, env);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;

    const program::ConfigRead read = program::ReadConfig((dest / "config.json").string());
    EXPECT_FALSE(read.err) << c.name << ": " << read.err->Text();
    EXPECT_EQ(read.config.DropboxURL, c.want.DropboxURL) << c.name;
    EXPECT_EQ(read.config.Timezone, c.want.Timezone) << c.name;
    EXPECT_EQ(read.config.RefreshMinutes, c.want.RefreshMinutes) << c.name;
    EXPECT_EQ(fs::status(dest / "config.json").permissions() & fs::perms::all, fs::perms(0600)) << c.name;
    if (c.old) {
      EXPECT_EQ(ReadFile(dest / "config.json.old"), *c.old) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(dest / "config.json.old")) << c.name;
    }
    const bool linkGiven = c.settings[0].starts_with("LINK=");
    EXPECT_EQ(r.out.find("sync ok: ") != std::string::npos, linkGiven) << c.name << "\n" << r.out;
  }

  // The same settings again: config.json and its .old stay as they are.
  const auto before = snapshot(dest);
  const Ran again = install({"TIMEZONE=Europe/Paris", tool}, env);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("config.json              already holds these settings"), std::string::npos) << again.out;
  EXPECT_EQ(snapshot(dest), before);
}

TEST_F(InstallTablet, FailuresSayWhyAndChangeNothing) {
  const path zip = dir / "folder.zip";
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), zip.string()}).status, 0);
  e2e::FakeDropbox fake(zip, "404");
  fs::create_directories(dest);
  WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
  WriteFile(dest / "config.json", "{}\n");
  WriteFile(dest / "entries.json", "{\"entries\": [1]}\n");
  const auto before = snapshot(dir / "tablet");
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    std::string want;  // a line of the message
  } cases[] = {
      {"unreachable", {"PORT=" + std::to_string(closedPort())},
       "install-tablet: cannot reach the tablet at root@127.0.0.1 port "},
      {"no launcher", {"DEST=" + (dir / "tablet/no-appload/quorlin").string()},
       "install-tablet: the launcher's folder " + (dir / "tablet/no-appload").string() +
           " does not exist on the tablet; nothing was changed."},
      {"a link that does not work", {"LINK=" + fake.Link(), "TOOL=" + e2e::BuildPath("bin/quorlin-tool")},
       "install-tablet: the link does not work; nothing was changed:\n  Sync failed: Dropbox answered HTTP 404\n"},
      {"no package", {"PACKAGE=" + (dir / "nothing").string()}, "install-tablet: no package at "},
      // The program would run in UTC with it.
      {"an unknown zone", {"TIMEZONE=Nowhere/Town"},
       "install-tablet: unknown time zone Nowhere/Town; nothing was changed"},
  };
  for (const auto& c : cases) {
    const Ran r = install(c.settings, fake.Env());
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_NE(r.err.find(c.want), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(snapshot(dir / "tablet"), before) << c.name;
  }
}

TEST_F(InstallTablet, ACopyThatBreaksOffLeavesTheOldProgramInPlace) {
  fs::create_directories(dest);
  WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
  WriteFile(dest / "entries.json", "{\"entries\": [1]}\n");
  // The icon's scratch name is taken by a folder, so its copy fails after
  // the program's and the manifest's have arrived.
  fs::create_directories(dest / "icon.png.new");
  const auto before = snapshot(dir / "tablet");
  const Ran r = install({});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("install-tablet: copying icon.png broke off; nothing on the tablet was replaced"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(snapshot(dir / "tablet"), before) << "no file replaced, no scratch file left";
}

TEST_F(InstallTablet, AFaceCopyThatBreaksOffLeavesTheOldFilesAndNoScratch) {
  struct Case {
    const char* name;
    bool fontsThere;  // an install of a version with faces
    std::function<void()> breakIt;
    const char* want;  // the file whose copy broke off
  } cases[] = {
      {"faces over older ones", true, [&] { fs::create_directories(dest / "fonts/NotoSansThai-Regular.ttf.new"); },
       "fonts/NotoSansThai-Regular.ttf"},
      // The tablet refuses the scratch name ("NAME.new" past 255 bytes)
      // after the other faces have arrived in the fonts/ this install made.
      {"the first faces", false,
       [&] { WriteFile(package / "fonts" / ("Z" + std::string(247, 'x') + ".ttf"), "face"); },
       "fonts/Zxxx"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
    WriteFile(dest / "entries.json", "{\"entries\": [1]}\n");
    if (c.fontsThere) {
      fs::create_directories(dest / "fonts");
      WriteFile(dest / "fonts/NotoSansThai-Regular.ttf", "old thai face");
    }
    c.breakIt();
    const auto before = snapshot(dir / "tablet");
    const Ran r = install({});
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_NE(r.err.find(std::string("install-tablet: copying ") + c.want), std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("broke off; nothing on the tablet was replaced"), std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_EQ(snapshot(dir / "tablet"), before) << c.name << ": no file replaced, no scratch file or folder left";
  }
}

TEST(Package, TheManifestStartsTheAppFullScreenOnTheDisplayServer) {
  // The launcher reads these keys exactly as written.
  simdjson::dom::parser parser;
  const simdjson::padded_string text(ReadFile(SourcePath("packaging/tablet/external.manifest.json")));
  simdjson::dom::element m;
  ASSERT_EQ(parser.parse(text).get(m), simdjson::SUCCESS);
  std::string_view name, application;
  bool qtfb = false, noWindow = false;
  EXPECT_EQ(m["name"].get(name), simdjson::SUCCESS);
  EXPECT_EQ(name, "Quorlin");
  EXPECT_EQ(m["application"].get(application), simdjson::SUCCESS);
  EXPECT_EQ(application, "quorlin") << "the executable's name in the package";
  EXPECT_EQ(m["qtfb"].get(qtfb), simdjson::SUCCESS);
  EXPECT_TRUE(qtfb);
  EXPECT_EQ(m["disablesWindowedMode"].get(noWindow), simdjson::SUCCESS);
  EXPECT_TRUE(noWindow) << "the layout and tap positions fit the full screen only";
}

}  // namespace
}  // namespace quorlin::install
