#include "engine/media/hid_dongle_link.h"

#include "engine/devices/display_manager.h"
#include "engine/media/input_injector.h"
#include "engine/media/record_manager.h"

HIDClientHooks SessionDongleHooks(RecordManager& session,
                                  std::function<uint32_t()> fileVersionNumber) {
  HIDClientHooks hooks;
  hooks.startAutoOpen = [&session] { session.StartHIDAutoOpen(); };
  hooks.connectMode = [&session] { return session.mConnectMode.load(); };
  hooks.captureMode = [&session] { return session.mScreenRecoder.mCaptureMode.load(); };
  // The casting page starts a DP cast with the projection alone; the record
  // start of the dongle's button asks for the same watcher, which runs once.
  hooks.onDpProjectionStart = [&session] {
    session.mCastState = 1;
    session.StartDpSlideshowWatcher();
    g_dpExtendTouch = DisplayManager::DpIsExpansionMode();
  };
  hooks.onDpProjectionStop = [&session] { session.mCastState = 0; };
  hooks.fileVersionNumber = std::move(fileVersionNumber);
  return hooks;
}

void AttachHidClient(std::function<uint32_t()> fileVersionNumber) {
  static HIDDongleLink link(hidClient);
  hidClient.SetHooks(SessionDongleHooks(recordManager, std::move(fileVersionNumber)));
  recordManager.SetDongleLink(&link);
}
