// Start-up settings: the command line, the data directory, config.json and
// the tablet model the program runs on. All of it is read once, on the main
// thread, before anything else starts, and never changes afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace quorlin::program {

// The settings of config.json; missing keys keep these defaults.
struct Config {
  std::string DropboxURL;                 // "dropbox_url"; blank: never sync
  std::string Timezone = "America/Toronto";  // "timezone"
  int64_t RefreshMinutes = 30;            // "refresh_minutes"; below 5 counts as 5
};

// The configuration and the error to log ("config: %v"), if any. A missing or
// unreadable file, or one that is not a JSON object, keeps every default; a
// key whose value has the wrong type keeps its default while the others apply.
struct ConfigRead {
  Config config;
  std::optional<Error> err;
};
ConfigRead ReadConfig(const std::string& path);
ConfigRead DecodeConfig(std::string_view text);

// The command line: one option, -device (or --device), "auto" by default.
struct Flags {
  std::string device = "auto";
};
// Parses the arguments after the program name. Returns the flags, or the exit
// status when the program must stop: 0 after printing the usage for -h/-help,
// 2 after printing the problem and the usage. Both go to err (standard
// error), so nothing of it can mix with a program's output on standard output.
struct ParsedFlags {
  std::optional<Flags> flags;
  int exitStatus = 0;
};
ParsedFlags ParseFlags(const std::vector<std::string>& args, std::FILE* err);

// The directory of the running executable, or "." when it cannot be found.
std::string DataDir();

// Where detectDevice looks; tests point these at their own files.
struct DeviceFiles {
  std::vector<std::string> models = {"/sys/devices/soc0/machine", "/proc/device-tree/model",
                                     "/proc/device-tree/compatible", "/etc/hwrevision"};
  std::string drmDir = "/sys/class/drm";  // */modes below it
};
// "move", "pp" or "pure": the model files first (in each, Move markers before
// "ferrari", then the Paper Pure's and reMarkable 1 and 2's), then the display
// modes, then the Paper Pro.
std::string detectDevice(const DeviceFiles& files = {});

// The device to use: the flag when it is exactly "pp", "move", "pure" or
// "rm2", else detected.
std::string ResolveDevice(const std::string& flag, const DeviceFiles& files = {});

}  // namespace quorlin::program
