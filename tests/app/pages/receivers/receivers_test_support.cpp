#include "tests/app/pages/receivers/receivers_test_support.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <mutex>

#include "app/dialogs/notice_sources.h"
#include "app/dialogs/share_tips_ui_form.h"
#include "app/pages/code_or_ip_entry.h"
#include "app/shell/ui_startup.h"
#include "base/framework_thread.h"
#include "base/sync_event.h"
#include "base/thread_registry.h"
#include "base/time_delta.h"
#include "engine/media/record_manager.h"
#include "engine/net/lan_discovery.h"
#include "engine/net/receiver_registry.h"
#include "engine/net/screen_code_map.h"

namespace receivers_test {
namespace {

constexpr int32_t kEnglish = 1033;

std::mutex g_errorLock;
std::vector<std::wstring> g_layoutErrors;

class TestThread : public nbase::FrameworkThread {
 public:
  TestThread(const char* name, int id) : FrameworkThread(name), mId(id) {}
  ~TestThread() override { Stop(); }

 protected:
  void Init() override { nbase::ThreadRegistry::RegisterCurrentThread(mId); }
  void Cleanup() override { nbase::ThreadRegistry::UnregisterCurrentThread(); }

 private:
  int mId;
};

class ReceiversTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    mWsa = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    mMisc = std::make_unique<TestThread>("Global Misc Thread", kThreadMisc);
    mMisc->StartOwnThread(nbase::kLoopDefault);
    mUi = std::make_unique<TestThread>("receivers UI", kThreadMain);
    mUi->StartOwnThread(nbase::kLoopUI);
    RunOnUi([] {
      ConfigureApplication(kEnglish);
      StartUserInterface(::GetModuleHandleW(nullptr));
      ui::WindowImplBase::SetLayoutErrorPresenter(
          [](const std::wstring& text, const std::wstring&) {
            std::lock_guard<std::mutex> lock(g_errorLock);
            g_layoutErrors.push_back(text);
          });
    });
  }
  void TearDown() override {
    RunOnUi([] {
      ui::WindowImplBase::SetLayoutErrorPresenter(nullptr);
      StopUserInterface();
    });
    mUi.reset();
    mMisc.reset();
    if (mWsa) ::WSACleanup();
  }

 private:
  bool mWsa = false;
  std::unique_ptr<TestThread> mUi;
  std::unique_ptr<TestThread> mMisc;
};

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ReceiversTestEnvironment());

}  // namespace

TVClient& Client() { return recordManager.tvClient; }

void RunOnUi(const std::function<void()>& task) {
  auto done = std::make_shared<nbase::SyncEvent>();
  const bool posted = nbase::ThreadRegistry::PostTask(kThreadMain, [task, done] {
    task();
    done->Signal();
  });
  ASSERT_TRUE(posted) << "the UI thread is not running";
  ASSERT_TRUE(done->TimedWait(nbase::TimeDelta::FromMilliseconds(kLongWaitMs)))
      << "the UI thread did not run the task in time";
}

bool WaitOnUi(const std::function<bool()>& done, DWORD limitMs) {
  return WaitFor(
      [&done] {
        bool result = false;
        RunOnUi([&] { result = done(); });
        return result;
      },
      limitMs);
}

bool WaitFor(const std::function<bool()>& done, DWORD limitMs) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > limitMs) return false;
    ::Sleep(10);
  }
  return true;
}

std::vector<std::wstring> LayoutErrors() {
  std::lock_guard<std::mutex> lock(g_errorLock);
  return g_layoutErrors;
}

std::wstring HostForm::GetLayoutFile() {
  return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         L"<Window size=\"980,640\" shadowattached=\"false\"><VBox name=\"container\"/></Window>";
}

HostForm* HostForm::Open(ui::Control* page) {
  auto* form = new HostForm();
  if (!form->Create(nullptr, L"receivers host", WS_POPUP, 0, false, RECT{0, 0, 980, 640})) {
    return nullptr;
  }
  form->GetRootControl()->Add(page);
  form->LayOut();
  return form;
}

void HostForm::LayOut() {
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(GetHWND(), &client);
  if (GetRootControl()) GetRootControl()->SetPos(client);
}

void HostForm::Destroy() { ::DestroyWindow(GetHWND()); }

ShareTipsUIForm* CreateInvitation(const std::wstring& receiverName) {
  NoticeSources sources;
  sources.dongleOpen = [] { return false; };
  sources.receiverNameByAddress = [receiverName](uint32_t, std::wstring* name) {
    *name = receiverName;
    return true;
  };
  SetNoticeSources(sources);
  auto* form = new ShareTipsUIForm();
  const bool created = form->Create(nullptr, L"Dialog", WS_POPUP, 0, true) != nullptr;
  SetNoticeSources(NoticeSources());
  return created ? form : nullptr;  // one not made has deleted itself
}

ReceiverInfo MakeReceiver(const std::wstring& ipText, const std::wstring& name,
                          const sockaddr_in& address, const std::wstring& code) {
  ReceiverInfo info;
  info.address = address;
  info.lastSeen = ReceiverRegistry::Instance().Now();
  wcsncpy(info.ipText, ipText.c_str(), _countof(info.ipText) - 1);
  wcsncpy(info.name, name.c_str(), _countof(info.name) - 1);
  wcsncpy(info.longName, name.c_str(), _countof(info.longName) - 1);
  wcsncpy(info.code, code.c_str(), _countof(info.code) - 1);
  return info;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void ResetSession() {
  recordManager.tvClient.Close(true);
  recordManager.mCastState = 0;
  recordManager.mConnectMode = 0;
  recordManager.tvClient.SetConnectKind(2);
  SetReceiverControlPort(kReceiverControlPort);
  ReceiverRegistry::Instance().Clear();
  ScreenCodeMap::Instance().Clear();
  ClearLocalAddressTables();
  g_currentScreenCode = nullptr;
  g_screenCodeCheck = 0;
}

}  // namespace receivers_test
