// Makes large allocations fail on one thread, as when a 32-bit process runs
// out of address space: this test program replaces the global operator new
// (allocation_limit.cpp), which otherwise behaves as the runtime's does.
#pragma once

#include <cstddef>

namespace test {

// While alive, every allocation of at least |bytes| made through operator
// new on the constructing thread throws std::bad_alloc.
class ScopedAllocationLimit {
 public:
  explicit ScopedAllocationLimit(size_t bytes);
  ~ScopedAllocationLimit();
  ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
  ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

  // Allocations refused so far on this thread while a limit was set.
  static size_t Refused();
};

}  // namespace test
