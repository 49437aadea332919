/*
 * Operator new checks a thread-local limit that the scoped object sets and clears, so other
 * threads allocate as usual.
 */
#include "tests/engine/media/reverse/allocation_limit.h"

#include <cstdlib>
#include <new>

namespace {

thread_local size_t t_limitBytes = 0;  // 0: no limit
// Not reset when a limit ends, so callers compare readings from before and after.
thread_local size_t t_refused = 0;

}  // namespace

// The replacements pair malloc with free; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  if (t_limitBytes != 0 && size >= t_limitBytes) {
    ++t_refused;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like exhausted memory.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace test {

ScopedAllocationLimit::ScopedAllocationLimit(size_t bytes) { t_limitBytes = bytes; }

ScopedAllocationLimit::~ScopedAllocationLimit() { t_limitBytes = 0; }

size_t ScopedAllocationLimit::Refused() { return t_refused; }

}  // namespace test
