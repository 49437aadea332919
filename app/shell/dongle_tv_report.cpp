// The receiver's protocol messages carried by the dongle (HID_TV_REPORT):
// the dongle-mode counterpart of the network dispatcher.
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <string.h>

#include "app/dialogs/file_share_hooks.h"
#include "app/dialogs/notice_sources.h"
#include "app/dialogs/notice_support.h"
#include "app/dialogs/same_lan_url.h"
#include "app/dialogs/small_toasts.h"
#include "app/dialogs/tv_mirror_tip_form.h"
#include "app/pages/mirror_type_select_box.h"
#include "app/pages/page_lookup.h"
#include "app/shell/app_globals.h"
#include "app/shell/basic_form.h"
#include "app/shell/dongle_handlers.h"
#include "app/shell/dui_hid_form.h"
#include "app/shell/hid_status.h"
#include "base/app_config.h"
#include "base/log.h"
#include "base/thread_registry.h"
#include "engine/media/input_injector.h"
#include "engine/media/receiver_ready.h"
#include "engine/media/record_manager.h"
#include "engine/net/hid_client.h"
#include "engine/net/file_share.h"
#include "engine/net/hid_packet_type.h"
#include "engine/net/hid_payloads.h"
#include "engine/net/message_type.h"
#include "engine/net/payload_crypto.h"
#include "engine/net/receiver_payloads.h"
#include "engine/net/receiver_state.h"
#include "engine/net/tv_window_messages.h"

namespace {

// Queues a task for the UI thread, at once or after delayMs; zero and negative delays both mean at
// once. The task outlives the message buffer, so it has to own copies of what it needs.
void PostUi(std::function<void()> task, int delayMs = 0) {
  if (delayMs > 0) {
    nbase::ThreadRegistry::PostDelayedTask(kThreadMain, task, nbase::TimeDelta::FromMilliseconds(delayMs));
  } else {
    nbase::ThreadRegistry::PostTask(kThreadMain, task);
  }
}

// Posts to the dongle window without waiting for it, so a busy UI does not hold up the dongle
// reader. The notices sent this way carry their value in wParam, from which MainWindowTipTextId
// picks the text.
void PostToMain(UINT message, WPARAM wParam) {
  PostMessageW(g_hidFormHwnd.load(), message, wParam, 0);
}

int SendActive(uint32_t type, const void* data, int32_t length) {
  return recordManager.SendTVMessage(type, data, length);
}

// Answers the receiver's key with exactly one message: TYPE_AES_KEY with the wrapped key, or
// TYPE_AES_NONE without a body. Over DisplayPort it sends nothing and leaves the switch as it was.
void OnRsaPubKey(const uint8_t* message, uint32_t length) {
  if (g_hidStatus.dp != 0) {
    LogPrintf("RSA key over DisplayPort: no encryption\n");
    return;
  }
  // The same payload as on the network: the switch kept for the link is the
  // one the answer honours, so pictures are encrypted exactly when the key
  // went out.
  const KeyExchangeAnswer answer = AnswerRsaPublicKey(message, length);
  // Stored before the answer is sent, so that the switch is in place when the receiver reacts.
  // HIDReportConnectionState sets it back to 0 when the link is lost.
  recordManager.tvClient.SetSwitchState(answer.switchState);
  if (!answer.sendAesKey) {
    SendActive(TYPE_AES_NONE, nullptr, 0);
    return;
  }
  LogPrintf("aes key cipher length %u\n", static_cast<unsigned>(answer.wrappedKey.size()));
  SendActive(TYPE_AES_KEY, answer.wrappedKey.data(), static_cast<int32_t>(answer.wrappedKey.size()));
}

}  // namespace

// Unwraps one receiver message from a HID_TV_REPORT packet and acts on it. Replies and media data
// are handled on the calling thread, window work goes to the UI thread as a task or a posted
// message. Unknown types are ignored, and the result is 0 in every case.
int HIDDefaultMessage(void* window, HIDClient*, uint32_t packetType, const uint8_t* payload,
                      uint32_t length) {
  HIDTvMessage tv;
  // The packet type is tested first, so other packets are not parsed as messages. A packet that
  // ReadTvMessage rejects is dropped without a reply.
  if (packetType != HID_TV_REPORT || !ReadTvMessage(payload, length, &tv)) return 0;
  const uint32_t type = tv.type;
  const uint8_t* message = tv.message;
  const uint32_t messageLength = tv.length;
  // The message's leading words, as the network session reads them.
  const MessageWords words = ReadMessageWords(type, message, static_cast<int>(messageLength));
  // A missing word reads as 0, so the cases that must tell a missing value from a real 0 also look
  // at messageLength.
  const uint32_t value = words.first;
  auto* form = static_cast<DuiHIDForm*>(window);

  switch (type) {
    case TYPE_VERSION_CODE:
      LogPrintf("TYPE_VERSION_CODE\n");
      // CheckVersionCode gets a pointer but no length, so the four bytes have to be checked here.
      if (messageLength >= 4) recordManager.tvClient.CheckVersionCode(message);
      break;
    case TYPE_TV_MIRROR_STOP:
      TVMirrorStop();
      break;
    case TYPE_TV_MIRROR_REFUSED: {
      LogPrintf("TYPE_TV_MIRROR_REFUSED %u\n", value);
      std::wstring id = value ? L"STRID_EXIST_DEVICE_RSAHRE" : L"STRID_ONLY_SPEAKER";
      PostUi([id]() {
        auto* tip = new TVMirrorTipForm();  // deletes itself with its window
        tip->SetContent(id, true);
        ShowOwnerModal(tip, g_hidFormHwnd.load());
        if (g_mirrorTypeSelectBox) g_mirrorTypeSelectBox->OnTVMirrorStop();
      });
      break;
    }
    case TYPE_NOT_SPEAKER: {
      LogPrintf("TYPE_NOT_SPEAKER %u\n", value);
      // State 2 is set before the messages go out, so that a failure -3 coming back from them is
      // judged as that of a PC that is not the presenter.
      g_presenterState = 2;
      // Four zero bytes, which switch the annotation off.
      uint32_t off = 0;
      SendActive(TYPE_ANNOTATION, &off, sizeof(off));
      // A value of 0 also ends reverse casting; with any other value it goes on.
      if (value == 0) SendActive(TYPE_TV_MIRROR_STOP, nullptr, 0);
      // Microphone and camera are tested separately, so with both in use the window gets two
      // notices. A wParam of 1 picks STRID_ZADE_TIP6 and 0 picks STRID_TIP5.
      if (recordManager.mMicroRun && recordManager.MicInUse()) {
        PostToMain(WM_ZADE_NOT_SPEAKER, g_zadePresenter.load() ? 1 : 0);
      }
      if (recordManager.mCameraRun) {
        // The black frame covers the last picture, which would otherwise stay in view after the
        // stream has ended.
        if (recordManager.HasCameraDecoder()) recordManager.PushCameraBlackFrame();
        if (recordManager.CameraInUse()) {
          PostToMain(WM_ZADE_NOT_SPEAKER, g_zadePresenter.load() ? 1 : 0);
        }
      }
      PostUi([]() {
        if (g_mirrorTypeSelectBox) g_mirrorTypeSelectBox->HideBall();
      });
      break;
    }
    case TYPE_TV_LOCKED:
      // Set first so that a thread waiting for the receiver stops waiting. The short sleep gives
      // it time to run before the window hears of the lock.
      g_receiverReadyEvent.Set();
      Sleep(50);
      PostToMain(WM_TV_LOCKED, 0);
      break;
    case TYPE_IS_SPEAKER: {
      LogPrintf("TYPE_IS_SPEAKER\n");
      // The casting page must be up before the presenter state changes and the window size is
      // sent, hence the wait.
      RunOnUiAndWait([form]() {
        if (form && g_hidForm == form) form->ShowMirrorTypeSelectBox();
      });
      // State 1 marks this PC as the presenter, which makes MainWindowTipTextId keep quiet about
      // failure -3.
      g_presenterState = 1;
      recordManager.SendTVMirrorWindowSize();
      // With the room camera enabled g_zadePresenter becomes 1, which a later TYPE_NOT_SPEAKER
      // uses to choose its tip.
      if (AppConfig.zadeCameraOn) {
        g_zadePresenter = 1;
        // The stream is requested just when a program on this PC is using the camera; otherwise
        // the receiver would send pictures nobody takes. The microphone below follows the same
        // rule.
        if (recordManager.mCameraRun && recordManager.CameraInUse()) {
          SendActive(TYPE_TV_ASK_CAMERA, nullptr, 0);
        }
      }
      if (AppConfig.zadeMicOn && recordManager.mMicroRun && recordManager.MicInUse()) {
        SendActive(TYPE_TV_OPEN_MIC, nullptr, 0);
      }
      break;
    }
    case TYPE_CLIENT_LIST:
    case TYPE_SPLIT_SCREEN:
    case TYPE_ONEKEY_TV_MIRROR:
    case TYPE_FILE_PUSH_OK:
    case TYPE_FILE_PUSH_FAIL:
      // The same handling as over the network: the session keeps the client
      // list and the ball's flags, refreshes the casting page and tells the
      // file-push window.
      LogPrintf("receiver message %u handled by the session\n", type);
      recordManager.tvClient.DoSocketReport(static_cast<int>(type), message,
                                            static_cast<int>(messageLength));
      break;
    // The two leading words are the size of the picture. The player is set up on this thread
    // before the function returns, so the TYPE_VIDEO_FRAME packets that follow find it ready,
    // while the page changes later.
    case TYPE_TV_MIRROR_SIZE:
      recordManager.InitH264Player(static_cast<int32_t>(value),
                                   static_cast<int32_t>(words.second));
      LogPrintf("reverse casting starts\n");
      PostUi([]() {
        if (!g_mirrorTypeSelectBox) return;
        g_mirrorTypeSelectBox->SetTVMirror();
        g_mirrorTypeSelectBox->EnableTvMirrorButtons();
      });
      break;
    case TYPE_VIDEO_FRAME:
      recordManager.PushTVMirrorData(message, static_cast<int32_t>(messageLength));
      break;
    case TYPE_KEY_EVENT: {
      LogPrintf("TYPE_KEY_EVENT\n");
      SimulateKey(words.first);  // the key is little-endian, 0 when missing
      break;
    }
    case TYPE_SERVER_INFO: {
      LogPrintf("TYPE_SERVER_INFO length %u of 128\n", messageLength);
      recordManager.tvClient.KeepServerInfo(message, static_cast<int>(messageLength));
      // The receiver's name: UTF-8 text at offset 40 of the information.
      const std::string name = ReadServerInfo(message, static_cast<int>(messageLength)).name;
      PostUi(
          [name]() {
            // Tested when the task runs: in the 300 ms before that the page may have gone or the
            // window may have left dongle mode.
            if (!g_mirrorTypeSelectBox || !g_mainForm || !g_mainForm->isDongleMode) return;
            // The first call measures and the second converts. The length is given, so no closing
            // zero is counted: "abc" gives 3. An empty or unconvertible name gives 0 and sets an
            // empty device name.
            int chars = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                            nullptr, 0);
            std::wstring wide(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
            if (chars > 0) {
              MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &wide[0],
                                  chars);
            }
            g_mirrorTypeSelectBox->SetDeviceName(wide);
          },
          300);
      break;
    }
    case TYPE_TV_CAMERA_DATA:
      // The camera thread has asked the receiver to stop: what still comes
      // is the tail of a stream nobody wants.
      if (g_cameraStreamClosed.load()) {
        LogPrintf("func:%s,line:%d,camera stream closed, data dropped\n", __FUNCTION__, __LINE__);
        break;
      }
      // Only the message: the header is not part of the camera stream.
      recordManager.InitAVSCamera(message, static_cast<int32_t>(messageLength));
      break;
    case TYPE_TV_MIC_DATA:
      // Called with every packet ahead of the push, so the first sound data finds the microphone
      // set up without a separate start message.
      recordManager.InitVirtualMicro();
      // The message and its two words, as the microphone path counts a
      // dongle unit: a packet longer than its message gives no more.
      recordManager.PushVirtualMicroData(message, static_cast<int32_t>(WrappedLength(tv)));
      break;
    case TYPE_ZADE_OPEN:
      LogPrintf("TYPE_ZADE_OPEN %u\n", value);
      // An explicit 0 switches camera and microphone off. A message too short to hold a value
      // counts as open, although its value also reads as 0.
      if (messageLength < 4 || value != 0) {
        recordManager.tvClient.OnZADEOpen();
      } else {
        AppConfig.zadeCameraOn = 0;
        AppConfig.zadeMicOn = 0;
      }
      break;
    case TYPE_TV_CAMERA_COUNT:
      LogPrintf("cameraCount = %d\n", static_cast<int>(value));
      // Compared as a signed number, so 0xFFFFFFFF is -1 and does not open a camera.
      if (static_cast<int32_t>(value) > 0) SendActive(TYPE_TV_OPEN_CAMERA, nullptr, 0);
      break;
    case TYPE_TV_OPEN_CAMERA_SUCCESS:
      LogPrintf("TYPE_TV_OPEN_CAMERA_SUCCESS\n");
      // The camera may have been released between the open request and this answer, so its use is
      // tested again before the stream is asked for.
      if (recordManager.mCameraRun && recordManager.CameraInUse()) {
        SendActive(TYPE_TV_ASK_CAMERA, nullptr, 0);
      }
      break;
    case TYPE_TV_CLOSE_CAMERA:
      LogPrintf("TYPE_TV_CLOSE_CAMERA %d\n", static_cast<int>(value));
      if (recordManager.HasCameraDecoder()) recordManager.PushCameraBlackFrame();
      // The value goes through int32_t to keep its sign in the wider wParam: 0xFFFFFFFB becomes
      // -5, and ZadeErrorTextId then gives STRID_ZADE_TIP7.
      PostToMain(WM_ZADE_ERROR, static_cast<WPARAM>(static_cast<int32_t>(value)));
      break;
    // The four failures share one notice. The tip depends on the code alone and not on which
    // device failed; the type appears just in the log.
    case TYPE_TV_CAMERA_FAIL:
    case TYPE_TV_OPEN_CAMERA_FAIL:
    case TYPE_TV_OPEN_MIC_FAIL:
    case TYPE_TV_CLOSE_MIC:
      LogPrintf("room device failure %u: %d\n", type, static_cast<int>(value));
      PostToMain(WM_ZADE_ERROR, static_cast<WPARAM>(static_cast<int32_t>(value)));
      break;
    case TYPE_TV_OPEN_MIC_SUCCESS:
      LogPrintf("TYPE_TV_OPEN_MIC_SUCCESS\n");
      if (recordManager.mMicroRun && recordManager.MicInUse()) {
        SendActive(TYPE_TV_OPEN_MIC, nullptr, 0);
      }
      break;
    case TYPE_EDITION:
      LogPrintf("TYPE_EDITION %u\n", value);
      // Values 2 to 7 are kept as 0 to 5, so 5 is stored as 3. Anything else leaves the earlier
      // edition in place.
      if (value >= 2 && value <= 7) g_receiverEdition = static_cast<int>(value) - 2;
      break;
    case TYPE_RSA_PUBKEY:
      OnRsaPubKey(message, messageLength);
      break;
    case TYPE_TV_FILE_SHARE: {
      // Copied with its length because the task runs after the packet buffer has been handed back;
      // the text need not end with a zero.
      std::string offer(reinterpret_cast<const char*>(message), messageLength);
      // Read now, so that the task works with the receiver that made the offer even if the link
      // changes before it runs.
      sockaddr_in receiver = recordManager.tvClient.TargetAddr();
      PostUi([offer, receiver]() {
        FileShareHooks hooks = MakeFileShareHooks(
            [] { return g_mainHwnd.load(); },
            [] {
              // The name is looked up when the hook is called, not when it is made. Without a
              // source it is empty.
              const NoticeSources& sources = GetNoticeSources();
              return sources.dongleReceiverName ? sources.dongleReceiverName() : std::string();
            },
            receiver);
        // The downloads go from this PC to the receiver, not through the
        // dongle: the receiver must be on one of this PC's networks.
        hooks.sameNetwork = [receiver] { return ReceiverOnLocalNetwork(receiver.sin_addr.s_addr); };
        hooks.showOtherNetwork = [](int fileCount) {
          auto* toast = new SameLanToast(fileCount);  // deletes itself with its window
          toast->ShowOverMainWindow();
        };
        HandleFileShareOffer(offer, receiver, hooks);
      });
      break;
    }
    case TYPE_TV_ASK_TV_MIRROR: {
      LogPrintf("TYPE_TV_ASK_TV_MIRROR\n");
      // The reader may stop waiting while the task is still queued, so both share the event and
      // the last owner closes it. If the event cannot be made, no task is posted and the request
      // is passed over.
      auto done = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
      if (done.get() && nbase::ThreadRegistry::PostDelayedTask(
                            kThreadMain,
                            [done]() {
                              // A missing page skips the click but not the SetEvent below, so the
                              // reader is released either way.
                              if (g_mirrorTypeSelectBox) {
                                g_mirrorTypeSelectBox->OnTvMirrorStartClicked(nullptr);
                              }
                              SetEvent(done.get());
                            },
                            nbase::TimeDelta::FromMilliseconds(1000))) {
        // Holds back the following packets until the click has been handled. The closing event is
        // the second handle because a closing UI may drop the task, and the wait has no time
        // limit.
        HANDLE handles[2] = {done.get(), UiClosingEvent()};
        WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      }
      break;
    }
    case TYPE_DISCONNECT_DEVICE: {
      LogPrintf("TYPE_DISCONNECT_DEVICE\n");
      PostUi([]() {
        if (!g_connectStatusTabBox) return;
        // Hides the failure text and sets a top margin of 70 for the image. Each control is looked
        // up on its own, so a page with just one of them is still updated.
        if (ui::Control* label = FindSubControl(g_connectStatusTabBox, L"label_connect_fail")) {
          label->SetVisible(false);
        }
        if (ui::Control* image = FindSubControl(g_connectStatusTabBox, L"label_connect_fail_img")) {
          image->SetMargin(RECT{0, 70, 0, 0}, true);
        }
      });
      // The command is sent without its closing zero: the array has 20 bytes, 19 of them are text.
      static const char kWlanDown[] = "ifconfig wlan0 down";
      hidClient.SendPacket(HID_DEVICE_COMMAND, kWlanDown, sizeof(kWlanDown) - 1);
      break;
    }
    default:
      break;
  }
  return 0;
}
