#include "engine/net/receiver_state.h"

std::atomic<int> g_presenterState{2};
std::atomic<int> g_receiverEdition{0};
std::atomic<int> g_zadePresenter{0};
