#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

// The number of threads this process has now, starting ones included;
// -1 when the system cannot list them.
int CountProcessThreads();

// The ids of this process's threads now.
std::vector<DWORD> ProcessThreadIds();

// One line per thread of this process that is not in `known`: its id and
// where it started ("module+offset"), so a thread that outlived its work can
// be told from the log.
std::string DescribeThreadsBesides(const std::vector<DWORD>& known);

// The same, handed over piece by piece as it is found: a thread whose stack
// cannot be read still leaves its head line.
void DescribeThreadsBesides(const std::vector<DWORD>& known,
                            const std::function<void(const std::string&)>& part);

}  // namespace test
