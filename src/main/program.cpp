#include "main/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/app.h"
#include "backup/backup.h"
#include "base/device.h"
#include "base/file.h"
#include "base/log.h"
#include "base/unicode.h"
#include "ledger/ledger.h"
#include "main/present.h"
#include "main/sync.h"
#include "net/fetch.h"
#include "qtfb/client.h"
#include "store/store.h"
#include "sync/sync.h"

namespace quorlin::program {
namespace {

// The moment a damaged entries.json was set aside, in the system's zone.
std::string localStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::chrono::milliseconds syncPeriod(const Startup& s) {
  if (s.periods.sync.count() > 0) return s.periods.sync;
  return SyncPeriod(s.config.RefreshMinutes);
}

}  // namespace

int Run(const Startup& s) {
  const std::string entriesPath = file::Join(s.dataDir, "entries.json");
  const std::string cachePath = file::Join(s.dataDir, "cache.zip");
  const std::string backupDir = file::Join(s.dataDir, "backups");

  sync::InstallNetwork();

  auto client = qtfb::Connect(qtfb::KeyFromEnv(), Device().FramebufferType);
  if (!client) {
    log::Printf("qtfb: {}", client.error().Text());
    return 1;
  }
  qtfb::Client& display = **client;
  const size_t need = static_cast<size_t>(Device().ScreenW) * Device().ScreenH * 2;
  if (display.Shm.size() < need) {
    log::Printf("qtfb: framebuffer is {} bytes, need {} for {} - try -device pp or -device move",
                display.Shm.size(), need, s.device);
    return 1;
  }
  (void)display.SetRefreshMode(3);
  main::Presenter presenter(display);

  auto app = app::App::New(s.zone);
  app->Synced = !text::Trim(s.config.DropboxURL).empty();

  auto loaded = store::LoadStore(entriesPath);
  std::optional<Error> keptUnread;
  if (!loaded) {
    log::Printf("store: {}", loaded.error().Text());
    std::string aside = entriesPath + ".damaged-" + localStamp();
    // A file that stays under its name must not give way to the empty store:
    // the first save would turn it into ".bak", the second would drop it.
    if (::rename(entriesPath.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      keptUnread = Error::Sys("cannot set aside " + entriesPath, errno);
      log::Printf("store: {}", keptUnread->Text());
    }
    app->Store = store::Store{};
  } else {
    app->Store = std::move(*loaded);
  }
  app->BackupDir = backupDir;
  app->BackupDirShown = backupDir;
  {
    // A kill between a backup's two files, on any earlier run, left it
    // without its CSV copy.
    auto hold = HoldWrites();
    for (const Error& e : backup::CompleteCopies(backupDir)) log::Printf("backups: {}", e.Text());
  }
  app->OnSave = [&s, &app, entriesPath, backupDir, keptUnread](const store::Store& st) -> Status {
    if (keptUnread) {
      log::Printf("save: {}", keptUnread->Text());
      return Fail(*keptUnread);
    }
    if (auto saved = st.Save(entriesPath); !saved) {
      log::Printf("save: {}", saved.error().Text());
      return saved;
    }
    auto now = CivilIn(Clock::now(), s.zone);
    if (auto b = backup::AutoBackup(backupDir, st, now); !b) log::Printf("auto backup: {}", b.error().Text());
    return {};
  };

  app->SetBase(nullptr);  // the placeholder, one account "Personal", until the phone's ledger comes
  app->Status = app->LocalStatus();

  SyncChannel results;
  bool syncing = false;
  bool haveCopy = false;
  bool quit = false;
  int lastKey = -1;

  auto redraw = [&] {
    auto frame = app->Render();
    int key = app->ScreenKey();
    presenter.present(frame, Device().ScreenW, Device().ScreenH, key != lastKey);
    lastKey = key;
  };
  app->OnRefresh = [&] {
    if (syncing || !app->Synced) return;
    syncing = true;
    app->Status = "Syncing with Dropbox...";
    app->Failed = false;
    StartSync(SyncJob{s.config.DropboxURL, app->Today(), cachePath}, results);
  };
  app->OnExit = [&] { quit = true; };

  // First load: the last good archive, silently skipped when it fails.
  if (app->Synced) {
    if (auto bytes = file::Read(cachePath, net::Limits{}.MaxBytes)) {
      if (auto l = ledger::FromZip(*bytes, app->Today())) {
        app->SetBase(std::make_shared<const ledger::Ledger>(std::move(*l)));
        struct stat st{};
        if (::stat(cachePath.c_str(), &st) == 0) haveCopy = true;
      }
    }
  }

  app->OnRefresh();
  redraw();

  LoopSources sources;
  sources.inputFD = display.Input.Fd();
  sources.nextInput = [&display]() -> std::optional<Tap> {
    qtfb::InputEvent e;
    if (!display.Input.TryTake(&e)) return std::nullopt;
    return Tap{e.Type, e.X, e.Y};
  };
  sources.terminatedFD = display.Terminated.Fd();
  sources.sync = &results;

  LoopHandlers handlers;
  handlers.fullRefresh = [&] { (void)display.RequestFullRefresh(); };
  handlers.syncTick = [&] {
    app->OnRefresh();
    redraw();
  };
  handlers.syncDone = [&](SyncResult r) {
    syncing = false;
    if (r.err || !r.l) {
      std::string text = r.err ? r.err->Text() : "no ledger";
      log::Printf("sync: {}", text);
      app->Failed = true;
      app->Status = sync::FailedStatus(text, haveCopy);
    } else {
      const auto& l = *r.l;
      app->SetBase(r.l);
      app->Failed = false;
      app->Status = app::SyncStatus(l, Clock::now(), s.zone);
      haveCopy = true;
      log::Printf("{}", sync::OkMessage(l));
    }
    redraw();
  };
  handlers.input = [&](const Tap& t) {
    if (t.type != 17 && t.type != 33) return false;
    {
      // A tap's action may save the entries or write backups; a termination
      // signal waits for that to end (not for the redraw).
      auto hold = HoldWrites();
      if (!app->Touch(t.x, t.y)) return false;
    }
    if (quit) return true;
    redraw();
    return false;
  };

  LoopPeriods periods{s.periods.fullRefresh, syncPeriod(s)};
  if (auto st = RunLoop(sources, periods, handlers); !st) log::Printf("loop: {}", st.error().Text());
  display.Close();
  return 0;
}

}  // namespace quorlin::program
