// The reverse stream of the casting session: RecordManager starts, feeds and
// releases the receiver's picture in a window of its own.
#include "engine/media/record_manager.h"

#include <algorithm>
#include <memory>

#include "base/log.h"
#include "engine/media/h264_player.h"
#include "engine/media/mirror_input.h"
#include "engine/media/yuv_player.h"
#include "engine/net/message_type.h"

namespace {

// Both helpers run with mH264PlayerLock held.
void SendWindowSize(RecordManager* rm, ImageDisplay* display) {
  uint8_t payload[8];
  const auto w = Be32Payload(static_cast<uint32_t>(display->GetWindowWidth()));
  const auto h = Be32Payload(static_cast<uint32_t>(display->GetWindowHeight()));
  std::copy(w.begin(), w.end(), payload);
  std::copy(h.begin(), h.end(), payload + 4);
  if (rm->SendTVMessage(TYPE_MIRROR_WINDOW_SIZE, payload, sizeof(payload)) < 0) {
    LogPrintf("func:%s,line:%d,TYPE_MIRROR_WINDOW_SIZE not sent\n", __FUNCTION__, __LINE__);
  }
}

// Stops the window first, so it no longer shows a picture the decoder frees;
// false when there was no player.
bool ReleasePlayer(std::unique_ptr<ImageDisplay>* display, std::unique_ptr<H264Player>* player) {
  if (!*player) return false;
  (*display)->Stop();
  (*player)->WaitForDecodeThreadEnd();
  const H264Player::Stats stats = (*player)->GetStats();
  LogPrintf("reverse stream ended: %llu units, %llu pictures shown, %llu failed, %llu dropped\n",
            static_cast<unsigned long long>(stats.queued), static_cast<unsigned long long>(stats.displayed),
            static_cast<unsigned long long>(stats.failed), static_cast<unsigned long long>(stats.dropped));
  display->reset();
  player->reset();
  return true;
}

}  // namespace

int32_t RecordManager::InitH264Player(int32_t width, int32_t height) {
  LogPrintf("func:%s,line:%d,reverse stream %d x %d\n", __FUNCTION__, __LINE__, width, height);
  std::lock_guard<std::mutex> hold(mH264PlayerLock);
  ReleasePlayer(&mH264Display, &mH264Player);
  if (width <= 0 || height <= 0) {
    int32_t reverse = 2;
    mCastState.compare_exchange_strong(reverse, 0);
    return 1;
  }
  mH264Display = std::make_unique<YUVPlayer>(width, height, width, height);
  mH264Player = std::make_unique<H264Player>(mH264Display.get());
  // A casting run in progress keeps its state: the reverse picture must not
  // make the run's own threads believe it ended. The state is set before the
  // size goes out, so whoever sees the receiver's answer sees the state too.
  int32_t idle = 0;
  mCastState.compare_exchange_strong(idle, 2);
  SendWindowSize(this, mH264Display.get());
  return 0;
}

void RecordManager::SendTVMirrorWindowSize() {
  std::lock_guard<std::mutex> hold(mH264PlayerLock);
  if (mH264Display) SendWindowSize(this, mH264Display.get());
}

void RecordManager::PushTVMirrorData(const uint8_t* data, int32_t length) {
  std::lock_guard<std::mutex> hold(mH264PlayerLock);
  if (mH264Player && data && length > 0) mH264Player->H264Display(data, length);
}

void RecordManager::ReleaseH264Player() {
  std::lock_guard<std::mutex> hold(mH264PlayerLock);
  if (!ReleasePlayer(&mH264Display, &mH264Player)) return;
  int32_t reverse = 2;
  mCastState.compare_exchange_strong(reverse, 0);
}

bool RecordManager::HasH264Player() {
  std::lock_guard<std::mutex> hold(mH264PlayerLock);
  return mH264Player != nullptr;
}

bool RecordManager::ReverseStreamStats(H264Player::Stats* stats) {
  std::lock_guard<std::mutex> hold(mH264PlayerLock);
  if (!mH264Player) return false;
  *stats = mH264Player->GetStats();
  return true;
}
