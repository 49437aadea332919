// Process-wide state the receiver session writes and other subsystems read
// without a lock.
#pragma once

#include <atomic>

// 1 while this PC is the receiver's presenter, 2 otherwise.
extern std::atomic<int> g_presenterState;
// Receiver edition 0..5 from TYPE_EDITION.
extern std::atomic<int> g_receiverEdition;
// 1 when the presenter role came while the room camera feature was on.
extern std::atomic<int> g_zadePresenter;
