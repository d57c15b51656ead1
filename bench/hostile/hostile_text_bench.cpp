// Frames of hostile notes from the phone: how long one frame takes, and how
// much memory it touches, when transactions carry notes built to make text
// shaping slow (a letter with tens of thousands of combining accents, long
// notes, Arabic rows heavy with marks, a megabyte of zero-width spaces, runs
// of direction controls, emoji and symbols; and such names of a category and an account). Each case is drawn on the overview, the
// transactions and the accounts tabs and in the entry editor typing the note.
//
// Time is per frame; "first" frames are drawn by a fresh App (cold caches),
// the others again and again. The counters give the slowest first frame in
// milliseconds (first_ms), the heap in use with the App and its ledger made
// (heap_MiB, the notes included) and the most a frame added to it while
// drawing (frame_peak_MiB). The target is under 50 ms a frame with memory
// near that of the plain case.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/device.h"
#include "base/time.h"
#include "ledger/ledger.h"

// The heap in use and its peak, counted by wrapping the C library's
// allocator (which operator new and every library here go through).
namespace heap {
std::atomic<int64_t> inUse{0}, peak{0};
void add(void* p) {
  if (p == nullptr) return;
  const int64_t now = inUse += static_cast<int64_t>(malloc_usable_size(p));
  for (int64_t was = peak.load(); now > was && !peak.compare_exchange_weak(was, now);) {
  }
}
void sub(void* p) {
  if (p != nullptr) inUse -= static_cast<int64_t>(malloc_usable_size(p));
}
}  // namespace heap

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  heap::add(p);
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  heap::add(p);
  return p;
}
void* realloc(void* old, size_t n) {
  heap::sub(old);
  void* p = __libc_realloc(old, n);
  heap::add(p != nullptr ? p : (n == 0 ? nullptr : old));
  return p;
}
void free(void* p) {
  heap::sub(p);
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  heap::add(p);
  return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  *out = memalign(align, n);
  return *out != nullptr ? 0 : ENOMEM;
}
}

namespace quorlin::app {
namespace {

std::string repeat(std::string_view s, size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> notes;
  std::string category = "Groceries";  // of every transaction
  std::string account = "Personal";    // likewise, and the ledger's one account
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = [] {
    const std::string acute = "\u0301", shadda = "\u0651", zwsp = "\u200b";
    std::string words;
    while (words.size() < 60'000) words += "weekly shop at the corner market مشتريات الأسبوع ";
    std::vector<Case> v;
    v.push_back({"plain", std::vector<std::string>(20, "Corner store, weekly shop")});
    v.push_back({"accent_16k", {"e" + repeat(acute, 16'000)}});
    v.push_back({"accent_64k", {"e" + repeat(acute, 64'000)}});
    v.push_back({"five_60k_notes", std::vector<std::string>(5, words)});
    v.push_back({"arabic_marks_20x100k", std::vector<std::string>(20, "سوق " + std::string("ب") + repeat(shadda, 100'000))});
    v.push_back({"zwsp_1mb", {repeat(zwsp, (1 << 20) / 3)}});
    // Direction embeddings, isolates and joiners, each run far past any
    // nesting a text needs.
    v.push_back({"controls_200k", {"a" + repeat("\u202b\u2067\u200d\u202c", 200'000 / 12) + "b"}});
    // Letters between embeddings: no run of controls to cut, but a level and
    // a HarfBuzz run for every letter.
    v.push_back({"embedded_letters_300k", {repeat("a\u202b", 100'000)}});
    // Emoji (families, flags, a cup), symbols, a character no face has and
    // tabs, which draw as spaces: every cluster looked for in the emoji,
    // symbols and other fallback faces; and one emoji with 64,000 skin tones.
    v.push_back({"emoji_symbols_1mb",
                 {repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E8\U0001F1E6\u2615\u2605\uE000\t",
                         (1 << 20) / 36)}});
    v.push_back({"emoji_modifiers_64k", {"\U0001F44D" + repeat("\U0001F3FD", 64'000)}});
    // The same kinds of text as a category's and an account's name, which
    // headings, figures and selectors show.
    v.push_back({"names_accent_64k_zwsp_1mb", {"note"}, "e" + repeat(acute, 64'000), repeat(zwsp, (1 << 20) / 3)});
    v.push_back({"names_embedded_letters_300k", {"note"}, repeat("a\u202b", 100'000), repeat("\u05d0\u202a", 75'000)});
    return v;
  }();
  return all;
}

// A ledger of the case's notes, one transaction each, dated this month.
LedgerPtr ledgerOf(const Case& cs, Day day) {
  auto l = std::make_shared<ledger::Ledger>();
  l->Profiles.push_back({cs.account, true, 0});
  int64_t seq = 1;
  for (const std::string& note : cs.notes) {
    ledger::Tx tx;
    tx.Date = day;
    tx.Category = cs.category;
    tx.Amount = 12.5;
    tx.Note = note;
    tx.Profile = cs.account;
    tx.Seq = seq++;
    l->Txs.push_back(std::move(tx));
  }
  return l;
}

// Screens: 0-2 the tabs, 3 the editor typing the case's longest note.
void show(App& a, const Case& cs, int screen) {
  a.ed.reset();
  if (screen < 3) {
    a.Tab = screen;
    return;
  }
  a.StartAdd();
  const std::string& note = *std::max_element(cs.notes.begin(), cs.notes.end(),
                                               [](auto& x, auto& y) { return x.size() < y.size(); });
  a.ed->e.Note = note;
  a.ed->kb.text = note;
  a.ed->field = 3;
}

std::unique_ptr<App> appFor(const Case& cs) {
  SetDevice("pp");
  auto a = App::New(absl::UTCTimeZone());
  const Clock::time_point now = Clock::now();
  a->Now = [now] { return now; };
  a->Anchor = monthStart(a->Today());
  a->SetBase(ledgerOf(cs, a->Today()));
  return a;
}

void BM_HostileFrame(benchmark::State& state) {
  const Case& cs = cases()[static_cast<size_t>(state.range(0))];
  const int screen = static_cast<int>(state.range(1));
  state.SetLabel(cs.name);

  // First frames: a fresh App each, only the Render timed.
  double slowestFirst = 0;
  for (int i = 0; i < 2; ++i) {
    auto a = appFor(cs);
    show(*a, cs, screen);
    const auto t0 = std::chrono::steady_clock::now();
    a->Render();
    slowestFirst = std::max(slowestFirst, std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - t0).count());
  }
  auto a = appFor(cs);
  show(*a, cs, screen);
  a->Render();
  const int64_t before = heap::inUse.load();
  heap::peak = before;
  for (auto _ : state) benchmark::DoNotOptimize(a->Render().data());
  constexpr double kMiB = 1 << 20;
  state.counters["first_ms"] = slowestFirst;
  state.counters["heap_MiB"] = static_cast<double>(before) / kMiB;
  state.counters["frame_peak_MiB"] = static_cast<double>(heap::peak.load() - before) / kMiB;
}

void hostileArgs(benchmark::internal::Benchmark* b) {
  for (int c = 0; c < static_cast<int>(cases().size()); ++c) {
    for (int s = 0; s < 4; ++s) b->Args({c, s});
  }
  b->ArgNames({"case", "screen"});
}
BENCHMARK(BM_HostileFrame)->Apply(hostileArgs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin::app
