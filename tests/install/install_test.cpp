// make install-tablet against real ssh servers that the test starts on
// 127.0.0.1 (ssh_servers.h): dropbear with BusyBox sh and no sftp-server, as
// on the tablet, and OpenSSH. It installs into a temporary folder that
// stands in for the tablet's launcher folder. The package is a small fake
// with the real manifest; no test ever names the tablet's own address.
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <regex>
#include <sstream>

#include "e2e/harness.h"
#include "install/install_fixture.h"
#include "main/settings.h"

namespace quorlin::install {
namespace {

using namespace std::chrono_literals;
using e2e::ReadFile;
using e2e::SourcePath;
using e2e::WriteFile;
using testing::Ran;
namespace fs = std::filesystem;

TEST_P(InstallTablet, AFirstInstallCopiesThePackageAndSaysWhatNext) {
  // A folder named with a slash at its end is the same folder.
  const Ran r = install({"DEST=" + dest.string() + "/"});
  // Everything below depends on the install having finished; stop here rather than report each
  // missing file.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* f : {"quorlin", "external.manifest.json", "INSTALL.txt", "icon.png"}) {
    EXPECT_EQ(ReadFile(dest / f), ReadFile(package / f)) << f;
  }
  for (const char* f : kFonts) {
    EXPECT_EQ(ReadFile(dest / f), ReadFile(package / f)) << f;
    // Faces are plain data on the tablet, so they must arrive as 0644 whatever mode the package's
    // copy had.
    EXPECT_EQ(fs::status(dest / f).permissions() & fs::perms::all, fs::perms(0644)) << f;
  }
  EXPECT_EQ(fs::status(dest / "quorlin").permissions() & fs::perms::all, fs::perms(0755));
  // Only the package arrived: no data files made up, no scratch files left.
  EXPECT_EQ(Snapshot(dest).size(), 4u + 1u + std::size(kFonts));
  EXPECT_NE(r.out.find("quorlin                  installed (19 bytes)"), std::string::npos) << r.out;
  // 34 bytes is "thai face" (9) plus "cjk face, a little longer" (25).
  EXPECT_NE(r.out.find("fonts/                   installed (2 files, 34 bytes)"), std::string::npos) << r.out;
  // With no LINK given, the output must show how to add one later.
  EXPECT_NE(r.out.find("make install-tablet LINK="), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Next: refresh the app list in AppLoad and open Quorlin."), std::string::npos) << r.out;
  // The log is reached as the install reached the tablet.
  EXPECT_NE(r.out.find("Its log: ssh -p " + std::to_string(server->Port()) + " " + server->SshOpts() +
                       " root@127.0.0.1 cat " + (dest / "quorlin.log").string()),
            std::string::npos)
      << r.out;
}

TEST_P(InstallTablet, AnUpgradeWhileTheProgramRunsKeepsTheDataAndPutsTheNewProgramInPlace) {
  // The data goes in first so that the snapshot below holds both the data and the old faces.
  AddData();
  // The version before, running: a real executable started from the folder.
  fs::copy_file("/usr/bin/sleep", dest / "quorlin");
  // The old program stays running through the install; a real executable is needed so that /proc
  // shows what it runs from.
  e2e::Process running({(dest / "quorlin").string(), "300"});
  // The faces of the version before: one the package replaces, one it no
  // longer ships (removed), and a folder that is no face (left alone).
  fs::create_directories(dest / "fonts/not a face");
  WriteFile(dest / "fonts/NotoSansThai-Regular.ttf", "old thai face");
  WriteFile(dest / "fonts/Dropped 'old'.ttf", "old face");
  // Taken before the scratch files are added: those must be gone afterwards, while the data must
  // be unchanged.
  auto data = DataOnly(Snapshot(dest));
  // What an install that broke off left: an older installer's scratch file
  // and this one's own folder with half a copy in it.
  WriteFile(dest / "quorlin.new", "half a program");
  // A leftover .quorlin-install with half a copy must not be mistaken for a finished one.
  fs::create_directories(dest / ".quorlin-install/fonts");
  WriteFile(dest / ".quorlin-install/quorlin", "half");

  const Ran r = install({});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(dest / "quorlin"), ReadFile(package / "quorlin"));
  for (const char* f : kFonts) EXPECT_EQ(ReadFile(dest / f), ReadFile(package / f)) << f;
  // DataOnly drops the package's names, so this compares only what the program wrote, byte for
  // byte and with its permissions.
  EXPECT_EQ(DataOnly(Snapshot(dest)), data) << "the data files are byte-identical";
  EXPECT_TRUE(fs::is_directory(dest / "fonts/not a face"));
  EXPECT_FALSE(fs::exists(dest / "fonts/Dropped 'old'.ttf"));
  EXPECT_FALSE(fs::exists(dest / "quorlin.new"));
  EXPECT_FALSE(fs::exists(dest / ".quorlin-install"));
  // The running program goes on with the file it was started from, which a
  // new file replaced by name.
  EXPECT_FALSE(running.Wait(0ms)) << "the running program was ended";
  // On Linux a process's exe link gets " (deleted)" appended once its file is unlinked, here by
  // the new file taking the name.
  EXPECT_TRUE(fs::read_symlink("/proc/" + std::to_string(running.pid()) + "/exe").string().ends_with(" (deleted)"));
  for (const char* line : {"quorlin                  replaced (19 bytes)",
                           "fonts/                   replaced (2 files, 34 bytes)",
                           "fonts/Dropped 'old'.ttf  removed (no longer part of the package)",
                           "quorlin.new              removed (left by an earlier install that broke off)",
                           "left as they were: config.json entries.json entries.json.bak cache.zip backups",
                           "Next: close Quorlin if it is open"}) {
    // Each line is looked for on its own, so their order in the output is not checked.
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }

  // Again, with nothing new: nothing is copied.
  fs::create_hard_link(dest / "quorlin", dir / "installed");
  const Ran again = install({});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(fs::equivalent(dest / "quorlin", dir / "installed")) << "the program was copied again";
  // A repeat run must say unchanged, not replaced, and the fonts line then gives no byte count.
  EXPECT_NE(again.out.find("quorlin                  unchanged (19 bytes)"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("fonts/                   unchanged (2 files)"), std::string::npos) << again.out;

  // A BusyBox without sha256sum: each file goes over and is compared there.
  if (GetParam() != "dropbear") return;
  // With sha256sum gone the installer must compare some other way; changing only icon.png shows
  // that it still tells a changed file from an unchanged one.
  fs::remove(server->Tools() / "sha256sum");
  WriteFile(package / "icon.png", "another icon");
  const Ran cmp = install({});
  ASSERT_EQ(cmp.status, 0) << cmp.out << cmp.err;
  EXPECT_TRUE(fs::equivalent(dest / "quorlin", dir / "installed"));
  EXPECT_EQ(ReadFile(dest / "icon.png"), "another icon");
  EXPECT_NE(cmp.out.find("quorlin                  unchanged (19 bytes)"), std::string::npos) << cmp.out;
  // 12 bytes is the length of "another icon".
  EXPECT_NE(cmp.out.find("icon.png                 replaced (12 bytes)"), std::string::npos) << cmp.out;
  // The comparison must not leave its staging folder behind either.
  EXPECT_FALSE(fs::exists(dest / ".quorlin-install"));
}

TEST_P(InstallTablet, ALinkIsCheckedAndWrittenExactlyIntoAConfigTheProgramReads) {
  const path zip = dir / "folder.zip";
  // The demo folder zip is what the fake Dropbox serves back, so a LINK check can succeed.
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), zip.string()}).status, 0);
  // The second argument gives how the fake answers; "ok" here, "404" in the failure test.
  e2e::FakeDropbox fake(zip, "ok");
  auto env = fake.Env();
  // The link and zone checks go through quorlin-tool, given to make as TOOL.
  const std::string tool = "TOOL=" + e2e::BuildPath("bin/quorlin-tool");
  // make must neither run nor expand what a link holds.
  const path mark = dir / "ran";
  // $(HOME) and $$ must also reach config.json literally, which the third case checks through
  // ReadConfig.
  const std::string odd = fake.Link() + "&x=$(shell touch " + mark.string() + ")&y=$(HOME)$$";
  struct Case {
    const char* name;
    std::optional<std::string> old;  // config.json before
    std::vector<std::string> settings;
    const char* tz;  // this computer's zone, through TZ
    // want holds the link, the zone and the refresh minutes, in that order; 30 appears in every
    // case without an old config value, 12 is kept from the old file.
    program::Config want;
  } cases[] = {
      {"first config, this computer's zone", std::nullopt, {"LINK=" + fake.Link()}, "America/Halifax",
       {fake.Link(), "America/Halifax", 30}},
      // The other settings stay; a key in other letter case is the same key.
      {"over an old one, the zone given", "{\"refresh_minutes\": 12, \"Dropbox_URL\": \"https://old.invalid/\"}",
       {"LINK=" + fake.Link(), "TIMEZONE=Asia/Tokyo"}, "America/Halifax", {fake.Link(), "Asia/Tokyo", 12}},
      {"a link with $( and &", std::nullopt, {"LINK=" + odd}, "UTC", {odd, "UTC", 30}},
      {"only the zone", "{\"dropbox_url\": \"https://kept.invalid/\", \"timezone\": \"UTC\"}",
       {"TIMEZONE=Europe/Paris"}, "America/Halifax", {"https://kept.invalid/", "Europe/Paris", 30}},
  };
  // Each case starts from an empty app folder, so a config.json or config.json.old from an earlier
  // case cannot leak in.
  for (const auto& c : cases) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    if (c.old) WriteFile(dest / "config.json", *c.old);
    std::vector<std::string> settings = c.settings;
    settings.push_back(tool);
    // The first case gives no TIMEZONE, so its zone must come from TZ; the other cases show that
    // TIMEZONE overrides it.
    env["TZ"] = c.tz;
    const Ran r = install(settings, env);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;

    // Reading back through the program's own reader checks that what was written is what the
    // program will see, not just some valid JSON.
    const program::ConfigRead read = program::ReadConfig((dest / "config.json").string());
    EXPECT_FALSE(read.err) << c.name << ": " << read.err->Text();
    EXPECT_EQ(read.config.DropboxURL, c.want.DropboxURL) << c.name;
    EXPECT_EQ(read.config.Timezone, c.want.Timezone) << c.name;
    EXPECT_EQ(read.config.RefreshMinutes, c.want.RefreshMinutes) << c.name;
    // The config holds the link, so it must end up readable by its owner only.
    EXPECT_EQ(fs::status(dest / "config.json").permissions() & fs::perms::all, fs::perms(0600)) << c.name;
    if (c.old) {
      // An existing config is kept byte for byte as config.json.old, even when it used another
      // letter case for a key.
      EXPECT_EQ(ReadFile(dest / "config.json.old"), *c.old) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(dest / "config.json.old")) << c.name;
    }
    // The fourth case gives only a zone; then the link is neither checked nor synced, and the
    // output must say nothing about either.
    const bool linkGiven = c.settings[0].starts_with("LINK=");
    EXPECT_EQ(r.out.find("sync ok: ") != std::string::npos, linkGiven) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("checking the link") != std::string::npos, linkGiven) << c.name << "\n" << r.out;
  }
  EXPECT_FALSE(fs::exists(mark)) << "make ran a command from the link";

  // The same settings again: config.json and its .old stay as they are, and
  // a new zone alone copies no file of the package again.
  const auto before = Snapshot(dest);
  const Ran again = install({"TIMEZONE=Europe/Paris", tool}, env);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("config.json              already holds these settings"), std::string::npos) << again.out;
  EXPECT_EQ(Snapshot(dest), before);
  // From here a zone change must rewrite config.json only; the hard link shows the program was not
  // copied again.
  fs::create_hard_link(dest / "quorlin", dir / "installed");
  const Ran zone = install({"TIMEZONE=Europe/Rome", tool}, env);
  ASSERT_EQ(zone.status, 0) << zone.out << zone.err;
  EXPECT_TRUE(fs::equivalent(dest / "quorlin", dir / "installed"));
  EXPECT_NE(zone.out.find("config.json              written; the previous one is config.json.old"), std::string::npos)
      << zone.out;
}

TEST_P(InstallTablet, FailuresSayWhyAndChangeNothing) {
  const path zip = dir / "folder.zip";
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), zip.string()}).status, 0);
  // This fake answers 404, for the case whose link must be refused.
  e2e::FakeDropbox fake(zip, "404");
  fs::create_directories(dest);
  WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
  WriteFile(dest / "config.json", "{}\n");
  WriteFile(dest / "entries.json", "{\"entries\": [1]}\n");
  // Each case below must leave this exact tree, the tablet's whole folder, not only the app's.
  const auto before = Snapshot(dir / "tablet");
  // The host key this computer "knew" for the tablet: another key.
  const path knownHosts = dir / "known_hosts";
  // The user's public key stands where the server's host key should be, so ssh sees a host key
  // other than the one it knows.
  WriteFile(knownHosts, "[127.0.0.1]:" + std::to_string(server->Port()) + " " + server->UserPublicKey());
  const path otherKey = dir / "other_key";
  // A fresh key that the server was never given, for the refused-login case.
  ASSERT_EQ(e2e::Run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", otherKey.string()}).status, 0);
  // A package built for the Paper Pro, on a "tablet" that is this machine.
  const path arm = dir / "arm-package/quorlin";
  fs::create_directories(arm);
  // The arm package is a full copy of the fake package; only its program differs.
  fs::copy(package, arm, fs::copy_options::recursive);
  // The failure case below expects the installer to read this header as aarch64 on an x86_64
  // tablet.
  WriteFile(arm / "quorlin", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(11, '\0') + "\xb7" + std::string(45, '\0'));
  const std::string tool = "TOOL=" + e2e::BuildPath("bin/quorlin-tool");
  const std::string port = std::to_string(server->Port());
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    std::string want;  // a line of the message
  } cases[] = {
      {"unreachable", {"PORT=" + std::to_string(ClosedPort())},
       "install-tablet: cannot reach the tablet at root@127.0.0.1 port "},
      {"a key the tablet does not know", {"SSH_OPTS=" + server->SshOptsWithKey(otherKey)},
       "install-tablet: the tablet at 127.0.0.1 refused the login as root; nothing was changed:"},
      {"a changed host key", {"SSH_OPTS=" + server->SshOptsKnownHosts(knownHosts)},
       "answers with another host key than the one this computer knows for it; nothing was changed.\n"
       "  A tablet gets a new key when it is reset"},
      {"no launcher", {"DEST=" + (dir / "tablet/no-appload/quorlin").string()},
       "install-tablet: the launcher's folder " + (dir / "tablet/no-appload").string() +
           " does not exist on the tablet; nothing was changed."},
      // ~ is the tablet's home, not this computer's.
      {"no launcher in the tablet's home", {"DEST=~/no-appload/quorlin"},
       "install-tablet: the launcher's folder " + server->Home().string() + "/no-appload does not exist"},
      {"not a full path", {"DEST=appload/quorlin"}, "install-tablet: DEST=appload/quorlin is not a full path"},
      {"a link that does not work", {"LINK=" + fake.Link(), tool},
       "install-tablet: the link does not work; nothing was changed:\n  Sync failed: Dropbox answered HTTP 404\n"},
      // The zone is what is wrong, not the link.
      {"a zone that is no zone, with a link", {"LINK=" + fake.Link(), "TIMEZONE=zone.tab", tool},
       "install-tablet: unknown time zone zone.tab; nothing was changed"},
      {"a zone the program does not carry", {"TIMEZONE=right/Europe/Berlin", tool},
       "install-tablet: unknown time zone right/Europe/Berlin; nothing was changed"},
      {"posixrules", {"TIMEZONE=posixrules", tool}, "install-tablet: unknown time zone posixrules;"},
      // The program would run in UTC with it.
      {"an unknown zone", {"TIMEZONE=Nowhere/Town"},
       "install-tablet: unknown time zone Nowhere/Town; nothing was changed"},
      {"a misspelt setting", {"PORTS=22"}, "install-tablet: unknown setting PORTS (did you mean PORT=?)"},
      {"no package", {"PACKAGE=" + (dir / "nothing").string()}, "install-tablet: no package at "},
      {"a package for another machine", {"PACKAGE=" + arm.parent_path().string()},
       "install-tablet: the package is for aarch64, the tablet is x86_64; nothing was changed."},
  };
  // Every case must fail, name its reason on stderr, and leave the tablet's tree as it was.
  for (const auto& c : cases) {
    const Ran r = install(c.settings, fake.Env());
    EXPECT_NE(r.status, 0) << c.name;
    // Messages are matched as substrings, so a case may pin only the start of a longer message.
    EXPECT_NE(r.err.find(c.want), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(Snapshot(dir / "tablet"), before) << c.name;
  }
}

TEST_P(InstallTablet, DestMustBeTheAppsOwnFolder) {
  // The launcher's folder with Quorlin and another app installed.
  const path launcher = dir / "tablet/appload";
  // AddData makes dest, so Quorlin's folder is there with its data among the other entries.
  AddData();
  WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
  fs::create_directories(launcher / "other");
  WriteFile(launcher / "other/external.manifest.json", "{\"name\": \"Other\", \"application\": \"other\"}\n");
  fs::create_directories(launcher / "notes");
  WriteFile(launcher / "notes/list.txt", "milk\n");
  // A relative link, so it names the app's folder through the launcher's folder.
  fs::create_directory_symlink("quorlin", launcher / "link");
  WriteFile(launcher / "file", "a file\n");
  // The launcher's whole folder, including the other app and the notes, must be unchanged after
  // each refused DEST.
  const auto before = Snapshot(dir / "tablet");
  struct Case {
    const char* name;
    path dest;
    std::string want;
  } cases[] = {
      {"the launcher's folder", launcher,
       "install-tablet: " + launcher.string() +
           " on the tablet is the launcher's folder, not the app's: it holds the apps' folders "},
      {"another app's folder", launcher / "other",
       "install-tablet: " + (launcher / "other").string() + " on the tablet is another app's folder"},
      {"a folder of other files", launcher / "notes",
       "install-tablet: " + (launcher / "notes").string() + " on the tablet holds files that are not Quorlin's (list.txt)"},
      {"a link to the app's folder", launcher / "link",
       "install-tablet: " + (launcher / "link").string() + " on the tablet is a symbolic link; nothing was changed."},
      {"a file", launcher / "file", "install-tablet: " + (launcher / "file").string() + " on the tablet is not a folder"},
  };
  // Each case passes only DEST, so the refusal comes from what DEST is, not from another setting.
  for (const auto& c : cases) {
    const Ran r = install({"DEST=" + c.dest.string()});
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_NE(r.err.find(c.want), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(Snapshot(dir / "tablet"), before) << c.name;
  }
}

// Each case builds a fresh app folder, adds one link or folder where the installer might write,
// and checks that the installer either refuses with nothing changed or installs while leaving
// every link and every data file as it was.
TEST_P(InstallTablet, NeverFollowsALinkNorReplacesWhatIsNotThePackagesFile) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> settings;
    const char* want;  // in the message: stdout when it installs, else stderr
    bool installs;
  } cases[] = {
      {"fonts is a link to the app's folder", [&] { fs::create_directory_symlink(".", dest / "fonts"); }, {},
       "fonts on the tablet is a symbolic link, where the package puts its own; nothing was changed.", false},
      {"fonts is a link to another folder",
       [&] {
         // The face in elsewhere must outlive the install, so following the fonts link would show
         // up in the snapshot.
         fs::create_directories(dir / "tablet/elsewhere");
         WriteFile(dir / "tablet/elsewhere/keep.ttf", "someone's face");
         fs::create_directory_symlink("../elsewhere", dest / "fonts");
       },
       {}, "fonts on the tablet is a symbolic link", false},
      {"a face is a link to the entries",
       [&] {
         fs::create_directories(dest / "fonts");
         // A relative link from the fonts folder to the user's entries; writing a face through it
         // would overwrite entries.json.
         fs::create_symlink("../entries.json", dest / "fonts/NotoSansThai-Regular.ttf");
       },
       {}, "fonts/NotoSansThai-Regular.ttf on the tablet is a symbolic link", false},
      {"the program's name is a folder", [&] {
         // The program must go first, since AddData and the setup left a file under that name.
         fs::remove(dest / "quorlin");
         // With a folder named quorlin inside, dest now looks like a launcher folder holding an
         // app's folder, which is the message expected.
         fs::create_directories(dest / "quorlin/inside");
       }, {},
       "is the launcher's folder, not the app's: it holds the apps' folders quorlin;", false},
      {"the icon's name is a folder", [&] { fs::create_directories(dest / "icon.png"); }, {},
       "icon.png on the tablet is a folder, where the package puts its own; nothing was changed.", false},
      {"config.json is a folder", [&] {
         // The data's config.json is a file, so it is removed before the folder takes its name.
         fs::remove(dest / "config.json");
         fs::create_directories(dest / "config.json");
       }, {"TIMEZONE=UTC"},
       "config.json on the tablet is a folder", false},
      {"config.json.old is a link to the entries",
       [&] { fs::create_symlink("entries.json", dest / "config.json.old"); }, {"TIMEZONE=UTC"},
       "config.json.old on the tablet is a symbolic link", false},
      {"the install's own folder is a link", [&] { fs::create_directory_symlink(".", dest / ".quorlin-install"); }, {},
       ".quorlin-install on the tablet is a symbolic link", false},
      // Names the installer does not use: left as they are.
      {"an older installer's scratch name is a link to the entries",
       [&] { fs::create_symlink("entries.json", dest / "quorlin.new"); }, {}, "quorlin                  replaced",
       true},
      {"a face's scratch name is a link to the entries",
       [&] {
         fs::create_directories(dest / "fonts");
         fs::create_symlink("../entries.json", dest / "fonts/NotoSansThai-Regular.ttf.new");
       },
       {}, "fonts/                   replaced (2 files, 34 bytes)", true},
      {"a face no longer shipped is a link to the entries",
       [&] {
         fs::create_directories(dest / "fonts");
         fs::create_symlink("../entries.json", dest / "fonts/Dropped.ttf");
       },
       {}, "fonts/                   replaced", true},
  };
  // The whole tablet tree is rebuilt for each case, so no case sees another's links or folders.
  for (const auto& c : cases) {
    fs::remove_all(dir / "tablet");
    fs::create_directories(dest);
    AddData();
    WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
    c.setUp();
    // Taken after setUp, so the links themselves belong to what must be kept.
    const auto before = Snapshot(dir / "tablet");
    const Ran r = install(c.settings);
    // Refusing cases check stderr and the unchanged tree; installing ones go on to the checks
    // below.
    if (!c.installs) {
      EXPECT_NE(r.status, 0) << c.name;
      EXPECT_NE(r.err.find(c.want), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(Snapshot(dir / "tablet"), before) << c.name << ": nothing changed";
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_NE(r.out.find(c.want), std::string::npos) << c.name << ": " << r.out;
    // In an installing case the program must still be replaced, alongside the link it left alone.
    EXPECT_EQ(ReadFile(dest / "quorlin"), ReadFile(package / "quorlin")) << c.name;
    // The data and every link are as they were.
    auto after = Snapshot(dir / "tablet");
    // Package files may change, but a link is checked even under a package name.
    for (const auto& [name, what] : before) {
      if (!IsPackageFile(name) || what.starts_with("link:")) {
        // after[name] inserts an empty entry when the name is gone, so a removed file shows up as
        // a mismatch.
        EXPECT_EQ(after[name], what) << c.name << ": " << name;
      }
    }
  }
}

// A relay between ssh and the server cuts the connection partway through copying a 4 MiB program
// and refuses any new one; the installer must report the break, and the tablet side must end up
// with nothing replaced and no scratch file, for both an upgrade and a first install.
TEST_P(InstallTablet, ACopyThatBreaksOffReplacesNothingAndLeavesNoScratch) {
  // A program of some megabytes, and a connection that is cut after one:
  // the cable pulled in the middle of its copy, and never plugged in again,
  // so only the tablet itself can clean up.
  std::string big(4 << 20, '\0');
  // Fills the program with bytes that vary with their position rather than a single repeated byte.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  WriteFile(package / "quorlin", big);
  const path relay = dir / "relay", pulled = dir / "pulled";
  // Used as the ProxyCommand. It exits at once if the pulled mark exists, so no later connection
  // gets through; otherwise it passes bytes both ways and, after more than 1 MiB from ssh, writes
  // the mark and exits.
  WriteFile(relay, "#!/usr/bin/python3\n"
                   "import os, select, socket, sys\n"
                   "if os.path.exists('" + pulled.string() + "'): sys.exit(1)\n"
                   "s = socket.create_connection(('127.0.0.1', " + std::to_string(server->Port()) + "))\n"
                   "sent = 0\n"
                   "while True:\n"
                   "    r, _, _ = select.select([0, s], [], [])\n"
                   "    if 0 in r:\n"
                   "        d = os.read(0, 65536)\n"
                   "        sent += len(d)\n"
                   "        if not d or sent > (1 << 20):\n"
                   "            open('" + pulled.string() + "', 'w').close()\n"
                   "            os._exit(0)\n"
                   "        s.sendall(d)\n"
                   "    if s in r:\n"
                   "        d = s.recv(65536)\n"
                   "        if not d: os._exit(0)\n"
                   "        os.write(1, d)\n");
  // ssh runs the ProxyCommand as a program, so it must be executable.
  fs::permissions(relay, fs::perms(0755));
  struct Case {
    const char* name;
    bool installed;  // an upgrade; else a first install, into a folder it makes
  } cases[] = {{"an upgrade", true}, {"a first install", false}};
  for (const auto& c : cases) {
    // A first install starts with no app folder at all, so the installer has to make it.
    fs::remove_all(dest);
    // The mark from the previous case would make the relay refuse even the first connection.
    fs::remove(pulled);
    if (c.installed) {
      AddData();
      WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
    }
    const auto before = Snapshot(dir / "tablet");
    // Adding to the fixture's options keeps the test's key and host key checks, and only routes
    // the connection through the relay.
    const Ran r = install({"SSH_OPTS=" + server->SshOpts() + " -o ProxyCommand=" + relay.string()});
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_NE(r.err.find("install-tablet: copying quorlin broke off; nothing on the tablet was replaced"),
              std::string::npos)
        << c.name << ": " << r.err;
    // The mark shows the cut really happened, not a failure before the copy began.
    EXPECT_TRUE(fs::exists(pulled)) << c.name;
    // The tablet cleans up after itself once it sees the connection gone.
    EXPECT_TRUE(e2e::Eventually([&] { return Snapshot(dir / "tablet") == before; }, 10s))
        << c.name << ": no file replaced, no scratch file or folder left";
  }
}

TEST_P(InstallTablet, AFullDiskIsToldBeforeAnythingIsCopied) {
  // Mounting needs the private mounts the fixture set up before any server started.
  if (!mountsWhy().empty()) GTEST_SKIP() << "no private mounts: " << mountsWhy();
  const path small = dir / "tablet/appload";
  // A 1 MiB tmpfs over the launcher's folder; the app folder and data made after it live on the
  // small disk.
  ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  // Created after the mount, so dest is inside the tmpfs and not hidden under it.
  fs::create_directories(dest);
  AddData();
  WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
  // 2 << 20 is 2097152 bytes, about 2.1 MB, which cannot fit in 1 MiB.
  WriteFile(package / "quorlin", std::string(2 << 20, 'x'));
  const auto before = Snapshot(dir / "tablet");
  const Ran r = install({});
  // Taken before unmounting: once unmounted, the tree would show the empty folder underneath.
  const auto after = Snapshot(dir / "tablet");
  ::umount(small.c_str());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("install-tablet: the tablet's disk is too full: this install needs 2.1 MB where " +
                       dest.string() + " is, and "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" is free; nothing was changed."), std::string::npos) << r.err;
  // The check happens before any copy, so there is no half install that would need another run.
  EXPECT_EQ(r.err.find("run make install-tablet again)"), std::string::npos) << r.err;
  EXPECT_EQ(after, before);
}

TEST_P(InstallTablet, TheDataComesOffTheTabletByteIdentical) {
  AddData();
  WriteFile(dest / "quorlin", "#!/bin/sh\necho old\n");
  // 70000 bytes that include zero bytes, under a name with a space and a quote, so both content
  // and naming must survive the copy.
  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(dest / "backups/2026-01-03_manual 'x'.json", bytes);
  const path out = dir / "copy";
  // OUT is a folder on this computer; make is run directly because backup-tablet needs no package.
  const Ran r = make("backup-tablet", {"OUT=" + out.string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // DataOnly drops the program and the other package files, so the copy must hold exactly the
  // data.
  EXPECT_EQ(Snapshot(out), DataOnly(Snapshot(dest))) << "the data, and only the data, byte for byte";
  // Eight files: the seven that AddData writes plus the new backup; the backups folder is not
  // counted.
  EXPECT_NE(r.out.find("  8 files, 0.1 MB, each the same as on the tablet (size and SHA-256)"), std::string::npos)
      << r.out;
  // Never into a folder that is already there.
  const Ran again = make("backup-tablet", {"OUT=" + out.string()});
  // The second run must refuse, and must not add to or overwrite the first copy.
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("backup-tablet: " + out.string() + " is already there; nothing was copied"),
            std::string::npos)
      << again.err;
}

TEST_P(InstallTablet, EveryCommandOfTheNotesWorksAsWritten) {
  // INSTALL.txt's commands, in its order, as written but for the tablet's
  // address and the launcher's folder: first install, config.json, the log,
  // an upgrade of the program, the data taken off, and uninstalling.
  const path here = dir / "by-hand";
  // quorlin-data is where the notes' commands copy the data off; comparing it at the end checks
  // that step.
  fs::create_directories(here / "quorlin-data");
  fs::copy(package.parent_path(), here, fs::copy_options::recursive);
  WriteFile(here / "config.json", "{\"timezone\": \"Europe/Paris\"}\n");
  std::vector<std::string> commands;
  std::istringstream notes(ReadFile(SourcePath("packaging/tablet/INSTALL.txt")));
  // Only lines indented by two spaces that start with a tar pipe or an ssh to the tablet's address
  // count as commands.
  const std::regex command(R"(^  (tar -cf - |ssh root@10\.11\.99\.1 ))");
  for (std::string line; std::getline(notes, line);) {
    if (!std::regex_search(line, command)) continue;
    // The address is swapped for the test server, with its port and options, so each command runs
    // as written otherwise.
    line = std::regex_replace(line, std::regex("ssh root@10\\.11\\.99\\.1"),
                              "ssh -p " + std::to_string(server->Port()) + " " + server->SshOpts() + " root@127.0.0.1");
    commands.push_back(std::regex_replace(line, std::regex("/home/root/xovi/exthome/appload"),
                                          (dir / "tablet/appload").string()));
  }
  // Seven commands from the notes; a changed count means the notes and this test no longer match.
  ASSERT_EQ(commands.size(), 7u);
  std::map<std::string, std::string> data;
  for (const std::string& c : commands) {
    // The log command must print what the program left, so a log is written just before it runs.
    if (c.find("quorlin.log") != std::string::npos) WriteFile(dest / "quorlin.log", "a log\n");
    // Before the upgrade command, the local program becomes a v2 so that the upgrade can be seen
    // in the data.
    if (c.find("quorlin.new' <") != std::string::npos) WriteFile(here / "quorlin/quorlin", "#!/bin/sh\necho v2\n");
    // Taken just before uninstalling, as the state the data copy is compared against.
    if (c.find(" rm -r ") != std::string::npos) data = Snapshot(dest);
    // The commands name local files relative to the folder they are run from, so each runs from
    // here.
    const auto r = e2e::Run({"/bin/sh", "-c", "cd " + here.string() + " && " + c});
    ASSERT_EQ(r.status, 0) << c;
    if (c.find("quorlin.log") != std::string::npos) {
      EXPECT_EQ(r.out, "a log\n");
    }
  }
  EXPECT_EQ(Snapshot(here / "quorlin-data"), data) << "the data taken off";
  // The config.json from this folder was uploaded by the notes' command and reached the tablet
  // unchanged.
  EXPECT_TRUE(data["config.json"].ends_with(":{\"timezone\": \"Europe/Paris\"}\n")) << data["config.json"];
  EXPECT_NE(data["quorlin"].find("echo v2"), std::string::npos) << "the upgraded program";
  // The snapshot writes permission bits in decimal; 493 is 0755.
  EXPECT_TRUE(data["quorlin"].starts_with("493:")) << "executable";
  // The upgrade's scratch name must not remain once the notes' commands are done.
  EXPECT_EQ(data.count("quorlin.new"), 0u);
  EXPECT_TRUE(data.contains("fonts/It's CJK.ttc"));
  // The notes' last command removes the app's folder itself.
  EXPECT_FALSE(fs::exists(dest)) << "uninstalled";
}

// Each test runs once per server, and the parameter names the instance, so results read as
// Servers/<test>/dropbear or /openssh.
INSTANTIATE_TEST_SUITE_P(Servers, InstallTablet, ::testing::Values("dropbear", "openssh"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(Package, TheManifestStartsTheAppFullScreenOnTheDisplayServer) {
  // The launcher reads these keys exactly as written.
  simdjson::dom::parser parser;
  const simdjson::padded_string text(ReadFile(SourcePath("packaging/tablet/external.manifest.json")));
  simdjson::dom::element m;
  // Parsing stops the test if the manifest is not valid JSON.
  ASSERT_EQ(parser.parse(text).get(m), simdjson::SUCCESS);
  std::string_view name, application;
  bool qtfb = false, noWindow = false;
  // Each get fails on a missing key or a wrong type, so a key with a different spelling or type
  // also fails here.
  EXPECT_EQ(m["name"].get(name), simdjson::SUCCESS);
  EXPECT_EQ(name, "Quorlin");
  EXPECT_EQ(m["application"].get(application), simdjson::SUCCESS);
  EXPECT_EQ(application, "quorlin") << "the executable's name in the package";
  // qtfb and disablesWindowedMode must both be true booleans, not strings.
  EXPECT_EQ(m["qtfb"].get(qtfb), simdjson::SUCCESS);
  EXPECT_TRUE(qtfb);
  EXPECT_EQ(m["disablesWindowedMode"].get(noWindow), simdjson::SUCCESS);
  EXPECT_TRUE(noWindow) << "the layout and tap positions fit the full screen only";
}

TEST(Package, MakeInstallTabletInstallsNothingOnThisComputer) {
  // Only what the install uses: the package's build and quorlin-tool's, no
  // scripts/install-deps (which would put an ssh server, a browser and a
  // compiler on the user's computer).
  const Ran r = testing::RunCommand({"/usr/bin/make", "--no-print-directory", "-n", "-C", SourcePath(""),
                                     "install-tablet", "LINK=x", "TIMEZONE=UTC"},
                                    {{"MAKEFLAGS", ""}, {"MAKELEVEL", ""}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The dry run's commands must not include the dependency installer.
  EXPECT_EQ(r.out.find("install-deps"), std::string::npos) << r.out;
  // The install must go through scripts/install-tablet.
  EXPECT_NE(r.out.find("scripts/install-tablet"), std::string::npos) << r.out;
}

TEST(Package, NoCommandInTheNotesNeedsAnSftpServer) {
  // The tablet has none, and OpenSSH's scp speaks SFTP.
  const std::regex command(R"(^\s*(scp|sftp)\s)");
  // Both the README and the notes shipped in the package are checked.
  for (const char* doc : {"README.md", "packaging/tablet/INSTALL.txt"}) {
    std::istringstream text(ReadFile(SourcePath(doc)));
    for (std::string line; std::getline(text, line);) EXPECT_FALSE(std::regex_search(line, command)) << doc << ": " << line;
  }
}

}  // namespace
}  // namespace quorlin::install
