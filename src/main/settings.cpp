/*
 * Reads the start-up settings. ReadConfig reads config.json with a size cap and hands the text to
 * DecodeConfig, which fills a Config through a JSON field table. ParseFlags turns the arguments
 * into Flags or an exit status. DataDir is found from the executable's own path. ResolveDevice
 * keeps an exact flag value or falls back to detectDevice, which tries the model files, then the
 * display modes, then settles on "pp".
 */
#include "main/settings.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "base/file.h"
#include "base/json.h"
#include "base/unicode.h"

namespace quorlin::program {

ConfigRead DecodeConfig(std::string_view text) {
  ConfigRead out;
  json::Parser parser;
  auto root = parser.Parse(text);
  if (!root) {
    out.err = root.error();
    return out;
  }
  // Decode into a copy so that a document that is not an object changes nothing.
  Config c = out.config;
  auto st = json::Fields()
                .Text("dropbox_url", &c.DropboxURL)
                .Text("timezone", &c.Timezone)
                .Int("refresh_minutes", &c.RefreshMinutes)
                .Decode(*root);
  // The error is recorded, but c is still copied out, so whatever Decode wrote into c before
  // failing is kept.
  if (!st) out.err = st.error();
  out.config = c;
  return out;
}

ConfigRead ReadConfig(const std::string& path) {
  // Three short settings: a megabyte is far more than any real file, and
  // small enough that a wrong file costs nothing before the first frame.
  constexpr size_t kMaxConfigBytes = size_t{1} << 20;
  auto text = file::Read(path, kMaxConfigBytes);
  // A missing file is an error here too: defaults are returned together with the read error for
  // main to log.
  if (!text) return ConfigRead{Config{}, text.error()};
  return DecodeConfig(*text);
}

namespace {

constexpr const char* kHelp =
    "auto | pp (Paper Pro) | move (Paper Pro Move) | pure (Paper Pure) | rm2 (reMarkable 1 and 2)";

void printUsage(std::FILE* to) {
  std::fprintf(to, "Usage of quorlin:\n  -device string\n    \t%s (default \"auto\")\n", kHelp);
}

ParsedFlags stop(std::FILE* err, const std::string& problem) {
  std::fprintf(err, "%s\n", problem.c_str());
  printUsage(err);
  return {std::nullopt, 2};
}

}  // namespace

ParsedFlags ParseFlags(const std::vector<std::string>& args, std::FILE* err) {
  Flags flags;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // The first argument that is not an option ends the options; "--" too.
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--") break;
    // One or two leading dashes are stripped, so "--device=move" and "-device=move" both give the
    // name "device=move" before the split at '='.
    std::string_view name = a.substr(a[1] == '-' ? 2 : 1);
    // Rejects "---x", "-=x" and a bare "--" prefix such as "--=".
    if (name.empty() || name[0] == '-' || name[0] == '=') return stop(err, "bad flag syntax: " + std::string(a));
    std::optional<std::string_view> value;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "h" || name == "help") {
      printUsage(err);
      return {std::nullopt, 0};
    }
    if (name != "device") return stop(err, "flag provided but not defined: -" + std::string(name));
    if (!value) {
      if (i + 1 >= args.size()) return stop(err, "flag needs an argument: -device");
      // "-device move" takes the next argument as the value. A repeated -device overwrites the
      // earlier one, so the last wins.
      value = args[++i];
    }
    flags.device = std::string(*value);
  }
  return {flags, 0};
}

std::string DataDir() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so the result is built from its length n. Failure or an
  // empty result gives ".".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return file::DirName(std::string_view(buf, static_cast<size_t>(n)));
}

namespace {
// The Paper Pure ("tatsu") and the reMarkable 2 and 1 ("zero-sugar",
// "zero-gravitas") share one profile; their model texts, lowered.
constexpr std::string_view kPureMarkers[] = {"tatsu", "zero-sugar", "zero-gravitas", "remarkable 2.0",
                                             "remarkable 1.0"};
}  // namespace

std::string detectDevice(const DeviceFiles& files) {
  for (const auto& path : files.models) {
    auto content = file::Read(path, 1 << 16);
    if (!content) continue;
    std::string lower = text::Lower(*content);
    // Move markers are checked before "ferrari", so a text holding both gives "move". Any text
    // containing "move" counts.
    if (lower.find("chiappa") != std::string::npos || lower.find("move") != std::string::npos) return "move";
    if (lower.find("ferrari") != std::string::npos) return "pp";
    if (std::ranges::any_of(kPureMarkers, [&](std::string_view m) { return lower.find(m) != std::string::npos; })) {
      return "pure";
    }
  }
  std::vector<std::string> modes;
  if (DIR* d = ::opendir(files.drmDir.c_str())) {
    while (auto* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      modes.push_back(file::Join(files.drmDir, name) + "/modes");
    }
    ::closedir(d);
  }
  // Sorting makes the order of the checks independent of readdir's order.
  std::sort(modes.begin(), modes.end());
  for (const auto& path : modes) {
    auto content = file::Read(path, 1 << 16);
    if (!content) continue;
    if (content->find("954x1696") != std::string::npos || content->find("1696x954") != std::string::npos) {
      return "move";
    }
    if (content->find("1404x1872") != std::string::npos || content->find("1872x1404") != std::string::npos) {
      return "pure";
    }
  }
  // Nothing matched in any file: the Paper Pro profile.
  return "pp";
}

std::string ResolveDevice(const std::string& flag, const DeviceFiles& files) {
  // detectDevice never returns "rm2", so that profile is chosen only by the flag. "auto" and any
  // unknown value are detected.
  if (flag == "pp" || flag == "move" || flag == "pure" || flag == "rm2") return flag;
  return detectDevice(files);
}

}  // namespace quorlin::program
