// The installer tests' stand-in tablet: a launcher folder under the test's
// folder, reached through one of the ssh servers (the test's parameter), a
// small fake package, and make install-tablet run as a user runs it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "install/ssh_servers.h"
#include "tools/run_command.h"

namespace quorlin::install {

using e2e::fs::path;

// Every name under dir with what it is: a regular file's permission bits and
// content, a folder's bits, a link's target (never followed). What "changed
// nothing" compares.
inline std::map<std::string, std::string> Snapshot(const path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  if (!fs::exists(dir)) return all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto st = e.symlink_status();
    const std::string name = fs::relative(e.path(), dir).string();
    if (fs::is_symlink(st)) {
      all[name] = "link:" + fs::read_symlink(e.path()).string();
    } else {
      const auto perms = static_cast<unsigned>(st.permissions());
      all[name] = std::to_string(perms) + (fs::is_regular_file(st) ? ":" + e2e::ReadFile(e.path()) : "/");
    }
  }
  return all;
}

// A name (relative to the app's folder, or ending in one) that the package
// writes.
inline bool IsPackageFile(const std::string& name) {
  for (const char* f : {"quorlin", "external.manifest.json", "icon.png", "INSTALL.txt"}) {
    if (name == f || name.ends_with(std::string("/") + f)) return true;
  }
  return name.find("fonts/") != std::string::npos;
}

// The snapshot without the package's files: the user's data.
inline std::map<std::string, std::string> DataOnly(std::map<std::string, std::string> all) {
  std::erase_if(all, [](const auto& kv) { return IsPackageFile(kv.first) && !kv.second.starts_with("link:"); });
  return all;
}

class InstallTablet : public ::testing::TestWithParam<std::string> {
 protected:
  static constexpr const char* kFonts[] = {"fonts/NotoSansThai-Regular.ttf", "fonts/It's CJK.ttc"};

  // Why the tests cannot mount here (empty when they can).
  static const std::string& mountsWhy() {
    static const std::string why = PrivateMounts();
    return why;
  }

  void SetUp() override {
    namespace fs = std::filesystem;
    (void)mountsWhy();  // before any server starts, so that they share the mounts
    dir = e2e::TestDir();
    server = SshServer::Start(GetParam(), dir / "server");
    if (!server->Why().empty()) GTEST_SKIP() << "no " << GetParam() << " to install to: " << server->Why();
    // The launcher's folder on the "tablet"; the app's folder goes inside.
    fs::create_directories(dir / "tablet/appload");
    dest = dir / "tablet/appload/quorlin";
    // A package as make package lays it out, with a stand-in executable.
    package = dir / "package/quorlin";
    fs::create_directories(package);
    e2e::WriteFile(package / "quorlin", "#!/bin/sh\necho new\n");
    fs::permissions(package / "quorlin", fs::perms(0755));
    fs::copy_file(e2e::SourcePath("packaging/tablet/external.manifest.json"), package / "external.manifest.json");
    fs::copy_file(e2e::SourcePath("packaging/tablet/INSTALL.txt"), package / "INSTALL.txt");
    e2e::WriteFile(package / "icon.png", "not really a png");
    // The fallback faces beside the program; a name with a space and a quote
    // shows that it reaches the tablet's shell as one word.
    fs::create_directories(package / "fonts");
    e2e::WriteFile(package / "fonts/NotoSansThai-Regular.ttf", "thai face");
    e2e::WriteFile(package / "fonts/It's CJK.ttc", "cjk face, a little longer");
  }

  // The user's data as the program leaves it in the app's folder.
  void AddData() {
    namespace fs = std::filesystem;
    fs::create_directories(dest / "backups");
    e2e::WriteFile(dest / "config.json", "{\"dropbox_url\": \"https://example.invalid/s/x?dl=0\"}\n");
    e2e::WriteFile(dest / "entries.json", "{\"entries\": [1]}\n");
    e2e::WriteFile(dest / "entries.json.bak", "{\"entries\": []}\n");
    e2e::WriteFile(dest / "cache.zip", "PK cached");
    e2e::WriteFile(dest / "backups/2026-01-02_auto.json", "{}\n");
    e2e::WriteFile(dest / "backups/2026-01-02_auto.csv", "date\n");
    e2e::WriteFile(dest / "quorlin.log", "old log\n");
    fs::permissions(dest / "entries.json", fs::perms(0600));
  }

  // make TARGET with HOST=127.0.0.1, the test's server, folder and package,
  // and the settings given (a later one wins).
  testing::Ran make(const std::string& target, std::vector<std::string> settings,
                    std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {"/usr/bin/make",
                                     "--no-print-directory",
                                     "-C",
                                     e2e::SourcePath(""),
                                     target,
                                     "HOST=127.0.0.1",
                                     "PORT=" + std::to_string(server->Port()),
                                     "DEST=" + dest.string(),
                                     "SSH_OPTS=" + server->SshOpts()};
    argv.insert(argv.end(), settings.begin(), settings.end());
    // Not the make that may be running this test: its flags are its own.
    env.emplace("MAKEFLAGS", "");
    env.emplace("MAKELEVEL", "");
    return testing::RunCommand(argv, env);
  }
  testing::Ran install(std::vector<std::string> settings, std::map<std::string, std::string> env = {}) {
    settings.insert(settings.begin(), "PACKAGE=" + (dir / "package").string());
    return make("install-tablet", settings, env);
  }

  path dir, dest, package;
  std::unique_ptr<SshServer> server;
};

}  // namespace quorlin::install
