#include "app/shell/hid_status.h"

#include <winsock2.h>

#include <cstdio>
#include <cstring>

HidConnectionState g_hidStatus = {};

HidConnectionState TakeConnectionState(const uint8_t* report, size_t length, HidConnectionState* last) {
  HidConnectionState fresh = {};
  if (!report) return fresh;
  const size_t taken = length < sizeof(HidConnectionState) ? length : sizeof(HidConnectionState);
  std::memcpy(&fresh, report, taken);
  std::memcpy(last, report, taken);
  return fresh;
}

uint32_t ConnectionStateReceiver(const HidConnectionState& state) {
  char ip[sizeof(state.ip) + 1] = {};
  std::memcpy(ip, state.ip, sizeof(state.ip));
  return inet_addr(ip);
}

std::string DescribeConnectionState(const HidConnectionState& s) {
  char line[512];
  snprintf(line, sizeof(line),
           "wifi=%d, ssid=%.64s, ip=%.68s, connection=%d, shareCtl=%d, error_conn=%d, "
           "err_shareCtl=%d, time_conn=%d, time_wifi=%d, dp=%d auto_pair_state = %d",
           static_cast<int>(s.wifi), s.ssid, s.ip, static_cast<int>(s.connection), static_cast<int>(s.shareCtl),
           static_cast<int>(s.error_conn), static_cast<int>(s.err_shareCtl), static_cast<int>(s.time_conn),
           static_cast<int>(s.time_wifi), static_cast<int>(s.dp), static_cast<int>(s.auto_pair_state));
  return line;
}
