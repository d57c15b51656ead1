// quorlin: the expense tracker's entry point. Reads the command line, opens
// the log, reads config.json, loads the time zone and chooses the device
// profile, then hands over to the wiring and the event loop (program.h).
#include <cstdlib>
#include <string>
#include <vector>

#include "base/device.h"
#include "base/file.h"
#include "base/log.h"
#include "base/time.h"
#include "base/unicode.h"
#include "main/program.h"
#include "main/settings.h"

int main(int argc, char** argv) {
  using namespace quorlin;
  using namespace quorlin::program;

  // Before anything else, so that SIGTERM, SIGINT, SIGHUP and SIGQUIT end
  // the program at any moment with status 0 and SIGPIPE, SIGUSR1 and SIGUSR2
  // never do, and before any thread starts, so every thread leaves them to
  // the watch.
  WatchTermination();

  auto parsed = ParseFlags(std::vector<std::string>(argv + 1, argv + argc), stderr);
  if (!parsed.flags) return parsed.exitStatus;

  Startup s;
  s.dataDir = DataDir();
  log::Open(file::Join(s.dataDir, "quorlin.log"));

  auto config = ReadConfig(file::Join(s.dataDir, "config.json"));
  if (config.err) log::Printf("config: {}", config.err->Text());
  s.config = config.config;

  auto zone = LoadZone(s.config.Timezone);
  if (zone) {
    s.zone = *zone;
  } else {
    log::Printf("timezone {}: {}", text::Quote(s.config.Timezone), zone.error().Text());
    s.zone = absl::UTCTimeZone();
  }

  s.device = ResolveDevice(parsed.flags->device);
  log::Printf("device: {} (flag {})", s.device, text::Quote(parsed.flags->device));
  SetDevice(s.device);

  int status = Run(s);
  // End here without running static destructors: a sync task may still be
  // downloading on its own thread, and nothing it uses may be torn down under
  // it. Every file the program writes is complete by now.
  std::_Exit(status);
}
