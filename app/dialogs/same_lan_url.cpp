#include "app/dialogs/same_lan_url.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "app/dialogs/file_push_server.h"
#include "base/log.h"
#include "engine/media/record_manager.h"
#include "engine/net/lan_discovery.h"

std::string SameLanBaseUrl(const std::map<std::string, std::string>& addressMasks, uint32_t receiver, int port) {
  for (const auto& entry : addressMasks) {
    if (entry.first == "0.0.0.0") continue;
    in_addr local{}, mask{};
    if (inet_pton(AF_INET, entry.first.c_str(), &local) != 1) continue;
    if (inet_pton(AF_INET, entry.second.c_str(), &mask) != 1) continue;
    if ((local.s_addr & mask.s_addr) == (receiver & mask.s_addr)) {
      return "http://" + entry.first + ":" + std::to_string(port);
    }
  }
  return std::string();
}

std::string GetSameLanBaseUrl() {
  const uint32_t receiver = recordManager.tvClient.ConnectedAddr().sin_addr.s_addr;
  RefreshLocalAddressTables();
  const std::string url = SameLanBaseUrl(GetLocalAddressMasks(), receiver, FilePushServer::kPort);
  LogPrintf("file server url: %s\n", url.c_str());
  return url;
}

bool ReceiverOnLocalNetwork(uint32_t receiver) {
  LogPrintf("Init_UDP\n");
  RefreshLocalAddressTables();
  const std::map<std::string, std::string> masks = GetLocalAddressMasks();
  for (const auto& entry : masks) LogPrintf("ip:%s,mask:%s\n", entry.first.c_str(), entry.second.c_str());
  const bool same = !SameLanBaseUrl(masks, receiver, 0).empty();
  if (same) LogPrintf("Same LAN\n");
  return same;
}
