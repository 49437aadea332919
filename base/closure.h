// The closure type that task queues carry.
#pragma once

#include <functional>

namespace nbase {

// A callable with no arguments and no result; an empty one does nothing.
using StdClosure = std::function<void()>;

}  // namespace nbase
