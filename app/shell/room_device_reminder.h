// The room-device reminder of the main window's start: whether this run
// looks for (and installs) the virtual camera and microphone drivers.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// Days stand for "unknown" when the stored time cannot be read.
constexpr uint32_t kUnknownDays = 366;

// Whole days from |saved| to |now| (local times); kUnknownDays when either
// cannot be converted. A saved time after now gives a very large count.
uint32_t DaysSince(const SYSTEMTIME& saved, const SYSTEMTIME& now);

// The reminder decision. |choiceRead| false counts as choice 0. Returns
// whether the drivers are looked for; |resetChoice| is set when a choice
// whose period has passed must be written back as 0.
bool ShouldLookForDrivers(bool choiceRead, uint32_t choice, uint32_t days, bool* resetChoice);
