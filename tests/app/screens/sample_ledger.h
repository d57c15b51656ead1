// Small ledgers for the screen tests, built in the test from a few rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"
#include "base/time.h"
#include "ledger/ledger.h"

namespace quorlin::app::testing {

struct Row {
  bool income;
  Day date;
  std::string category;
  double amount;
  std::string profile = "Personal";
  std::string note = "";
  std::string id = "";  // non-empty: an entry typed on the tablet
};

inline Day D(int y, int m, int d) { return MakeDay(y, m, d); }

// NewApp, anchored on the month of the test's clock as New anchors on the
// month of the system's.
inline std::unique_ptr<App> NewAppOn(std::string_view device, const Clock::time_point* now,
                                     absl::TimeZone zone = absl::UTCTimeZone()) {
  auto a = NewApp(device, now, zone);
  a->Anchor = monthStart(a->Today());
  return a;
}

// A ledger of the given accounts (the first one the phone's default) and
// rows, numbered in the order given.
inline std::shared_ptr<const ledger::Ledger> MakeLedger(const std::vector<std::string>& accounts,
                                                        const std::vector<Row>& rows) {
  auto l = std::make_shared<ledger::Ledger>();
  for (size_t i = 0; i < accounts.size(); ++i) l->Profiles.push_back({accounts[i], i == 0, 0});
  int64_t seq = 0;
  for (const Row& r : rows) {
    ledger::Tx t;
    t.Income = r.income;
    t.Date = r.date;
    t.Category = r.category;
    t.Amount = r.amount;
    t.Profile = r.profile;
    t.Note = r.note;
    t.ID = r.id;
    t.Seq = ++seq;
    l->Txs.push_back(t);
  }
  return l;
}

}  // namespace quorlin::app::testing
