// The file server's address as the receiver sees it, over address tables.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include "app/dialogs/same_lan_url.h"
#include "engine/media/record_manager.h"
#include "engine/net/lan_discovery.h"

namespace {

uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

TEST(SameLanBaseUrl, FirstAddressOnTheReceiversNetwork) {
  const std::map<std::string, std::string> tables = {
      {"0.0.0.0", "0.0.0.0"},
      {"10.77.0.1", "255.255.255.0"},
      {"10.77.0.9", "255.255.255.0"},
      {"192.168.1.20", "255.255.0.0"},
  };
  EXPECT_EQ(SameLanBaseUrl(tables, Ip("10.77.0.2"), 8080), "http://10.77.0.1:8080");
  EXPECT_EQ(SameLanBaseUrl(tables, Ip("192.168.7.7"), 8080), "http://192.168.1.20:8080");
  EXPECT_EQ(SameLanBaseUrl(tables, Ip("172.16.0.1"), 8080), "");
  EXPECT_EQ(SameLanBaseUrl({}, Ip("10.77.0.2"), 8080), "");
  // "0.0.0.0" with its zero mask would match anything; it never counts.
  EXPECT_EQ(SameLanBaseUrl({{"0.0.0.0", "0.0.0.0"}}, Ip("1.2.3.4"), 8080), "");
  EXPECT_EQ(SameLanBaseUrl({{"bad", "255.0.0.0"}, {"10.1.1.1", "255.0.0.0"}}, Ip("10.9.9.9"), 81),
            "http://10.1.1.1:81");
}

// The tables still hold an address from before a network change (its zero
// mask would match any receiver): the push address is chosen from the
// adapters the PC has now.
TEST(GetSameLanBaseUrl, AnAddressThePcNoLongerHasIsNotHandedOut) {
  recordManager.tvClient.Close(true);
  DiscoveryConfig before;
  before.listAddresses = [](std::vector<LocalAddress>* out) {
    out->push_back({"10.251.0.5", "0.0.0.0"});
    return true;
  };
  ClearLocalAddressTables();
  RefreshLocalAddressTables(before);
  EXPECT_EQ(GetSameLanBaseUrl().find("10.251.0.5"), std::string::npos);
  EXPECT_EQ(GetLocalAddressMasks().count("10.251.0.5"), 0u);
  ClearLocalAddressTables();
}

}  // namespace
