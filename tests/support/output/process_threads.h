#pragma once

namespace test {

// The number of threads this process has now, starting ones included;
// -1 when the system cannot list them.
int CountProcessThreads();

}  // namespace test
