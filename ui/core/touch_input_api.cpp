/*
 * Resolves user32's touch and pointer functions at run time and hands them out as one table. Get
 * returns the installed table while there is one, and otherwise the system table, which its first
 * such call fills and later calls reuse.
 */
#include "ui/core/touch_input_api.h"

namespace ui {

namespace {

template <typename Fn>
Fn LookupUser32(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  // Null when this system's user32 has no such export.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

TouchInputApi LoadSystemApi() {
  TouchInputApi api;
  api.registerTouchWindow =
      LookupUser32<TouchInputApi::RegisterTouchWindowFn>("RegisterTouchWindow");
  api.unregisterTouchWindow =
      LookupUser32<TouchInputApi::UnregisterTouchWindowFn>("UnregisterTouchWindow");
  api.getTouchInputInfo = LookupUser32<TouchInputApi::GetTouchInputInfoFn>("GetTouchInputInfo");
  api.closeTouchInputHandle =
      LookupUser32<TouchInputApi::CloseTouchInputHandleFn>("CloseTouchInputHandle");
  api.getPointerType = LookupUser32<TouchInputApi::GetPointerTypeFn>("GetPointerType");
  api.getPointerTouchInfo =
      LookupUser32<TouchInputApi::GetPointerTouchInfoFn>("GetPointerTouchInfo");
  api.getPointerPenInfo = LookupUser32<TouchInputApi::GetPointerPenInfoFn>("GetPointerPenInfo");
  return api;
}

// Not owned: the installed table must stay alive until another Set replaces it.
const TouchInputApi* g_installedApi = nullptr;

}  // namespace

const TouchInputApi& TouchInputApi::Get() {
  if (g_installedApi) return *g_installedApi;
  static const TouchInputApi systemApi = LoadSystemApi();
  return systemApi;
}

void TouchInputApi::Set(const TouchInputApi* api) {
  g_installedApi = api;
}

}  // namespace ui
