// The casting page's way into file sharing.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "app/dialogs/file_push_entry.h"
#include "app/dialogs/file_push_server.h"
#include "app/dialogs/file_push_wnd.h"
#include "engine/media/record_manager.h"
#include "tests/app/dialogs/dialogs_test_support.h"
#include "tests/app/dialogs/file_share/file_share_test_util.h"

namespace {

TEST(FilePushEntry, NoConnectionMeansNoAddress) {
  recordManager.tvClient.Close(true);
  EXPECT_EQ(FileServerBaseAddress(), L"");
}

TEST(FilePushEntry, FirewallStepLetsTheWindowOpenOnce) {
  fstest::TempFolder stage;
  FilePushWnd::SetStagingFolder(stage.Path());
  FilePushWnd::SetServerEndpoint("127.0.0.1", 0);
  EXPECT_EQ(EnsureFirewallRule(), 0);
  ShowFilePushWindow(L"http://10.0.0.2:8080");
  HWND first = ::FindWindowW(L"FilePushWnd", L"FilePushWnd");
  ASSERT_NE(first, nullptr);
  ShowFilePushWindow(L"http://10.0.0.2:8080");
  EXPECT_EQ(::FindWindowW(L"FilePushWnd", L"FilePushWnd"), first);
  ::DestroyWindow(first);
  EXPECT_TRUE(dialogs_test::WaitGone(first));
  EXPECT_FALSE(GetFilePushServer().IsListening());
  FilePushWnd::SetServerEndpoint("0.0.0.0", FilePushServer::kPort);
  FilePushWnd::SetStagingFolder(L"");
}

}  // namespace
