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
#include "main/gesture.h"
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

// Runs what a gesture asks of the App; true when something changed.
bool act(app::App& a, const Gesture& g) {
  using Dir = app::App::SwipeDir;
  using Key = app::App::HardKey;
  switch (g.Kind) {
    case GestureKind::Tap:
      return a.Touch(g.X, g.Y);
    case GestureKind::SwipeLeft:
      return a.Swipe(Dir::Left, g.Y);
    case GestureKind::SwipeRight:
      return a.Swipe(Dir::Right, g.Y);
    case GestureKind::SwipeUp:
      return a.Swipe(Dir::Up, g.Y);
    case GestureKind::SwipeDown:
      return a.Swipe(Dir::Down, g.Y);
    case GestureKind::ButtonLeft:
      return a.Press(Key::Left);
    case GestureKind::ButtonHome:
      return a.Press(Key::Home);
    case GestureKind::ButtonRight:
      return a.Press(Key::Right);
  }
  return false;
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

  if (!qtfb::KeyInEnv()) {
    // Outside the launcher the server has no canvas for the default key and
    // drops every update: the one hint a user starting it from a shell gets.
    log::Printf("qtfb: QTFB_KEY is not set to a key, using the default key {}; the launcher sets QTFB_KEY when it starts the app",
                qtfb::kDefaultKey);
  }
  auto client = qtfb::Connect(qtfb::KeyFromEnv(), Device().FramebufferType);
  if (!client) {
    log::Printf("qtfb: {}", client.error().Text());
    return 1;
  }
  qtfb::Client& display = **client;
  const size_t need = static_cast<size_t>(Device().ScreenW) * Device().ScreenH * 2;
  if (display.Shm.size() < need) {
    log::Printf("qtfb: framebuffer is {} bytes, need {} for {} - try -device pp, -device move, -device pure or -device rm2",
                display.Shm.size(), need, s.device);
    return 1;
  }
  main::Presenter presenter(display, s.periods.quiet);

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
    if (display.FramebufferLost()) {
      // The server cut the framebuffer file short under the program: it is
      // going away, or no longer shows this app. End as when it hangs up.
      log::Printf("qtfb: the display server truncated the framebuffer; ending");
      display.Terminated.Close();
    }
  };
  // The first sync is held until the first frame is out: installing the
  // trust roots it needs takes tens of milliseconds, and the panel shows
  // nothing meanwhile.
  std::optional<SyncJob> heldSync;
  bool holdSyncs = true;
  app->OnRefresh = [&] {
    if (syncing || !app->Synced) return;
    syncing = true;
    app->Status = "Syncing with Dropbox...";
    app->Failed = false;
    SyncJob job{s.config.DropboxURL, app->Today(), cachePath};
    if (holdSyncs) {
      heldSync = std::move(job);
    } else {
      StartSync(std::move(job), results);
    }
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
  // What can wait for the first frame: the trust roots the first sync needs,
  // and the CSV copies of backups that a kill between a backup's two files,
  // on any earlier run, left without one.
  sync::InstallNetwork();
  holdSyncs = false;
  if (heldSync) StartSync(std::move(*heldSync), results);
  {
    auto hold = HoldWrites();
    for (const Error& e : backup::CompleteCopies(backupDir)) log::Printf("backups: {}", e.Text());
  }

  LoopSources sources;
  sources.inputFD = display.Input.Fd();
  sources.nextInput = [&display]() -> std::optional<qtfb::InputEvent> {
    qtfb::InputEvent e;
    if (!display.Input.TryTake(&e)) return std::nullopt;
    return e;
  };
  sources.terminatedFD = display.Terminated.Fd();
  sources.sync = &results;

  LoopHandlers handlers;
  handlers.fullRefresh = [&] { presenter.Refresh(); };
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
  GestureReader gestures(LimitsForDevice());
  handlers.input = [&](const qtfb::InputEvent& e) {
    auto g = gestures.Take(e, std::chrono::steady_clock::now());
    if (!g) return false;
    bool changed = false;
    {
      // An action may save the entries or write backups; a termination
      // signal waits for that to end (not for the redraw).
      auto hold = HoldWrites();
      changed = act(*app, *g);
    }
    if (quit) return true;
    if (changed) {
      redraw();
    } else {
      presenter.CatchUp();
    }
    return false;
  };
  handlers.settled = [&] { return presenter.Settle(); };

  LoopPeriods periods = s.periods;
  periods.sync = syncPeriod(s);
  if (auto st = RunLoop(sources, periods, handlers); !st) log::Printf("loop: {}", st.error().Text());
  display.Close();
  return 0;
}

}  // namespace quorlin::program
