#include "engine/media/capture_state.h"

#include <mutex>

#include "base/app_config.h"
#include "engine/devices/display_manager.h"
#include "engine/net/receiver_state.h"

std::atomic<int32_t> m_nDisplay{0};
std::atomic<int32_t> g_extendViewState{0};
std::atomic<bool> g_windowToastsClosed{true};
std::atomic<int32_t> g_captureRetryCount{0};
std::atomic<HWND> g_slideshowWnd{nullptr};

namespace {

std::mutex& ExtMonitorLock() {
  static std::mutex lock;
  return lock;
}

ExtMonitorInfo& ExtMonitorSlot() {
  static ExtMonitorInfo slot;
  return slot;
}

BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, LPRECT rect, LPARAM) {
  if (!rect || rect->left <= 0) return TRUE;
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) SetExtMonitor(monitor, info);
  return TRUE;  // the last monitor right of the primary wins
}

}  // namespace

ExtMonitorInfo GetExtMonitor() {
  std::lock_guard<std::mutex> hold(ExtMonitorLock());
  return ExtMonitorSlot();
}

void SetExtMonitor(HMONITOR monitor, const MONITORINFOEXW& info) {
  std::lock_guard<std::mutex> hold(ExtMonitorLock());
  ExtMonitorSlot().monitor = monitor;
  ExtMonitorSlot().info = info;
}

void ClearExtMonitor() {
  std::lock_guard<std::mutex> hold(ExtMonitorLock());
  ExtMonitorSlot() = ExtMonitorInfo{};
}

int EnumExtMonitor() {
  return EnumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, 0) ? 0 : -1;
}


void ExtDisplaySize(int32_t* width, int32_t* height) {
  *width = g_extDisplayWidth.load();
  *height = g_extDisplayHeight.load();
}

bool ReceiverLacksWindowCasting() {
  const int edition = g_receiverEdition.load();
  return edition == 0 || edition == 3;
}

int AppConfigFirmwareEdition() { return AppConfig.firmwareEdition; }

uint32_t DisplayTopologyId() { return DisplayManager::GetTopologyId(); }
