// Handlers of the dongle's own packets (status, keep-alive, share control,
// quality, touch) and of the receiver messages it carries. They run on the
// dongle reader thread and reach the windows only through UI tasks and
// posted messages.
#pragma once

#include <atomic>
#include <cstdint>

class HIDClient;

int HIDReportConnectionState(void* window, HIDClient* client, uint32_t type,
                             const uint8_t* report, uint32_t length);
int HIDKeepAliveEcho(void* window, HIDClient* client, uint32_t type, const uint8_t* payload,
                     uint32_t length);
int HIDTVShareCtrl(void* window, HIDClient* client, uint32_t type, const uint8_t* payload,
                   uint32_t length);
int HIDVideoParam(void* window, HIDClient* client, uint32_t type, const uint8_t* payload,
                  uint32_t length);
int HIDTouch(void* window, HIDClient* client, uint32_t type, const uint8_t* payload,
             uint32_t length);
int HIDDefaultMessage(void* window, HIDClient* client, uint32_t type, const uint8_t* payload,
                      uint32_t length);

// Closes the dongle's share-request window and ends its waiting thread.
void CloseShareTipsUI();
// Starts casting for an accepted request without DisplayPort.
void HIDStartCasting(uint8_t flag);
// Ends reverse casting in dongle mode.
void TVMirrorStop();

// Link re-opens done after errors (at most 6).
extern std::atomic<int> hid_reopen_count;
// The dongle reports a connection; read by the about dialog.
extern std::atomic<bool> g_hidLinkConnected;
// From here on status reports are dropped (the main window is closing).
void StopConnectionStateReports();
// Back to the state of a fresh start, for a new dongle-mode window.
void ResetDongleHandlers();
