// The two process-wide thread-local slots of the framework, allocated on
// first use and kept for the life of the process.
#pragma once

#include <windows.h>

namespace nbase {

// Slot holding the calling framework thread's ThreadLocalInfo.
DWORD GetThreadInfoTlsIndex();
// Slot holding the calling thread's MessageLoop.
DWORD GetMessageLoopTlsIndex();

}  // namespace nbase
