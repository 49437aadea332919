#include "app/pages/casting_page_services.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/pages/casting_page_notices.h"
#include "app/pages/casting_page_program.h"
#include "base/app_config.h"
#include "base/string_util.h"
#include "base/thread_registry.h"
#include "base/time_delta.h"
#include "engine/devices/display_manager.h"
#include "engine/devices/driver_helper.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/os_identity.h"

namespace {

constexpr char kVMonitorHardwareId[] = "Root\\ZevOvudore";

CastingPageServices Defaults() {
  CastingPageServices s;
  s.postUiTask = [](std::function<void()> task, int delayMs) {
    if (delayMs <= 0) return nbase::ThreadRegistry::PostTask(kThreadMain, std::move(task));
    return nbase::ThreadRegistry::PostDelayedTask(kThreadMain, std::move(task),
                                                  nbase::TimeDelta::FromMilliseconds(delayMs));
  };
  s.postRepeatedMisc = [](const nbase::WeakCallback<nbase::StdClosure>& task, int periodMs,
                          int times) {
    nbase::ThreadRegistry::PostRepeatedTask(kThreadMisc, task,
                                            nbase::TimeDelta::FromMilliseconds(periodMs), times);
  };
  s.postMainMessage = [](UINT message, WPARAM wParam, LPARAM lParam) {
    if (HWND main = recordManager.mMainWnd.load()) ::PostMessageW(main, message, wParam, lParam);
  };
  s.setVMonitorStatus = [](int on) { DriverHelper::SetDeviceStatus(on); };
  s.findVMonitorDevice = [] { return DriverHelper::FindVMonitorDevice(); };
  s.vmonitorDriverVersion = [] { return nbase::Utf8ToWide(DriverHelper::VMonitorDriverVersion()); };
  s.installMonitorDriver = [] {
    DriverHelper(kVMonitorHardwareId).InstallMonitorDriver();
    return true;
  };
  s.removeMonitorDriver = [] {
    DriverHelper(kVMonitorHardwareId).RemoveDriver(true);
    return true;
  };
  s.recordInitialTopology = [](uint32_t topology) { AppConfig.initialTopology = topology; };
  s.topologyId = [] { return DisplayManager::GetTopologyId(); };
  s.setTopologyExtend = [] {
    ::SetDisplayConfig(0, nullptr, 0, nullptr, SDC_APPLY | SDC_TOPOLOGY_EXTEND);
  };
  s.displayPathCount = []() -> uint32_t {
    UINT32 paths = 0;
    UINT32 modes = 0;
    if (::GetDisplayConfigBufferSizes(QDC_DATABASE_CURRENT, &paths, &modes) != ERROR_SUCCESS) {
      return 0;
    }
    return paths;
  };
  s.dongleErrorBits = [] { return g_hidErrorFlags.load(); };
  s.osProductName = [] { return OsProductNameUtf8(); };
  UseProgramNotices(&s);
  UseProgramState(&s);
  return s;
}

// Every set ever installed stays alive: a worker may still be reading the
// previous one when a new set replaces it (sets change at start-up and
// between tests only, so they are few).
std::mutex g_servicesLock;
std::vector<std::unique_ptr<CastingPageServices>> g_allServices;
std::atomic<const CastingPageServices*> g_current{nullptr};

const CastingPageServices& Current() {
  const CastingPageServices* current = g_current.load();
  if (current) return *current;
  std::lock_guard<std::mutex> hold(g_servicesLock);
  if (!g_current.load()) {
    g_allServices.push_back(std::make_unique<CastingPageServices>(Defaults()));
    g_current = g_allServices.back().get();
  }
  return *g_current.load();
}

}  // namespace

void SetCastingPageServices(const CastingPageServices& services) {
  std::lock_guard<std::mutex> hold(g_servicesLock);
  CastingPageServices merged = Defaults();
  // Entries left empty keep their defaults.
#define VZ_TAKE(field) \
  if (services.field) merged.field = services.field
  VZ_TAKE(postUiTask);
  VZ_TAKE(postRepeatedMisc);
  VZ_TAKE(isDongleMode);
  VZ_TAKE(audioEnabled);
  VZ_TAKE(manualAcceptShare);
  VZ_TAKE(postMainMessage);
  VZ_TAKE(pageFont);
  VZ_TAKE(showToast);
  VZ_TAKE(showTvMirrorTip);
  VZ_TAKE(showCodePrompt);
  VZ_TAKE(showWrongCode);
  VZ_TAKE(showShareRequest);
  VZ_TAKE(closeShareRequest);
  VZ_TAKE(fileServerBaseAddress);
  VZ_TAKE(ensureFirewallRule);
  VZ_TAKE(showFilePushWindow);
  VZ_TAKE(showAdminTip);
  VZ_TAKE(openBallMenu);
  VZ_TAKE(setVMonitorStatus);
  VZ_TAKE(findVMonitorDevice);
  VZ_TAKE(vmonitorDriverVersion);
  VZ_TAKE(installMonitorDriver);
  VZ_TAKE(removeMonitorDriver);
  VZ_TAKE(topologyId);
  VZ_TAKE(setTopologyExtend);
  VZ_TAKE(displayPathCount);
  VZ_TAKE(recordInitialTopology);
  VZ_TAKE(dongleConnected);
  VZ_TAKE(dongleErrorBits);
  VZ_TAKE(dongleIsDp);
  VZ_TAKE(dongleShareControlState);
  VZ_TAKE(osProductName);
#undef VZ_TAKE
  g_allServices.push_back(std::make_unique<CastingPageServices>(std::move(merged)));
  g_current = g_allServices.back().get();
}

const CastingPageServices& CastingServices() { return Current(); }

bool InDongleMode() {
  const auto& f = Current().isDongleMode;
  return f && f();
}
