// A ceiling on the heap for one stretch of a test, so that input which
// would make the code under test take gigabytes fails the test quickly and
// deterministically instead of exhausting the machine.
//
// The test binary that links heap_budget.cpp routes every operator new and
// delete through a counter. While a HeapBudget lives, an operator new that
// would take the bytes allocated since its start, less those freed, past
// the budget throws std::bad_alloc, as an exhausted machine would; the test
// then fails with that exception. Allocations made with malloc directly
// (libzip's, zlib's) are neither counted nor refused.
#pragma once

#include <cstddef>

namespace quorlin::testing {

class HeapBudget {
 public:
  // Only one may live at a time.
  explicit HeapBudget(size_t bytes);
  ~HeapBudget();
  HeapBudget(const HeapBudget&) = delete;
  HeapBudget& operator=(const HeapBudget&) = delete;

  // The most bytes that were live at once since the start, beyond those
  // live at the start.
  size_t Peak() const;
  // The largest single allocation since the start.
  size_t Largest() const;
};

}  // namespace quorlin::testing
