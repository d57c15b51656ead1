/*
 * Counts the usable bytes of every block that the replaced global operator new and delete hand
 * out, in one process-wide atomic. While a HeapBudget is alive, any allocation that would lift
 * that count more than the limit above the count at the budget's start is refused with
 * std::bad_alloc. The constructor records the current count as the base and resets peak and
 * largest before it turns the check on. The destructor only turns the check off, so Peak and
 * Largest still read the last budget's figures afterwards.
 */
#include "ledger/heap_budget.h"

#include <malloc.h>

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <new>

namespace quorlin::testing {
namespace {

std::atomic<bool> active{false};
std::atomic<size_t> live{0};  // every operator new's bytes, live now
std::atomic<size_t> base{0};  // live when the budget started
std::atomic<size_t> limit{0};
std::atomic<size_t> peak{0};
std::atomic<size_t> largest{0};

// On a failed compare-exchange `seen` is reloaded with the stored value, so the loop ends as soon
// as the stored value is at least `value`, whichever thread wrote it.
void raise(std::atomic<size_t>& to, size_t value) {
  size_t seen = to.load();
  while (value > seen && !to.compare_exchange_weak(seen, value)) {
  }
}

void* allocate(size_t n) {
  // A zero-byte request asks malloc for one byte, because malloc(0) may return null, and null here
  // would be taken as exhaustion.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  // The usable size, not n, is counted, so release subtracts exactly the same amount for the same
  // pointer.
  const size_t size = malloc_usable_size(p);
  const size_t now = live.fetch_add(size) + size;
  if (active.load()) {
    // Blocks freed after the budget started can bring live below base; used then clamps to 0
    // rather than wrapping, e.g. base 1000 and now 900 gives 0.
    const size_t used = now > base.load() ? now - base.load() : 0;
    if (used > limit.load()) {
      // The count is undone before throwing, so a refused allocation leaves live as it was.
      live.fetch_sub(size);
      std::free(p);
      throw std::bad_alloc();
    }
    raise(peak, used);
    // Largest records the requested n, not the usable size that was counted.
    raise(largest, n);
  }
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

HeapBudget::HeapBudget(size_t bytes) {
  assert(!active.load());
  base.store(live.load());
  limit.store(bytes);
  peak.store(0);
  largest.store(0);
  active.store(true);
}

HeapBudget::~HeapBudget() { active.store(false); }

size_t HeapBudget::Peak() const { return peak.load(); }
size_t HeapBudget::Largest() const { return largest.load(); }

}  // namespace quorlin::testing

// Every form that the sanitizers would otherwise serve themselves, so that
// what is allocated here is also freed here.
void* operator new(size_t n) { return quorlin::testing::allocate(n); }
void* operator new[](size_t n) { return quorlin::testing::allocate(n); }
void operator delete(void* p) noexcept { quorlin::testing::release(p); }
void operator delete[](void* p) noexcept { quorlin::testing::release(p); }
void operator delete(void* p, size_t) noexcept { quorlin::testing::release(p); }
void operator delete[](void* p, size_t) noexcept { quorlin::testing::release(p); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return quorlin::testing::allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { quorlin::testing::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { quorlin::testing::release(p); }
