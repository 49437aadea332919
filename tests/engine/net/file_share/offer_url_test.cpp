// The offer's url as the receiver writes it: what is taken, what is refused,
// and that only the host gives way to the connected address.
#include "engine/net/offer_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseOfferUrl, TakesSchemeHostPortAndPath) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://192.168.5.6:8081", "192.168.5.6", 8081, ""},
      {"HTTP://Receiver.local:80/", "Receiver.local", 80, "/"},
      {"http://files.example:65535/share/1.2.3.4/", "files.example", 65535, "/share/1.2.3.4/"},
      {"http://[fe80::1]:8080/x", "[fe80::1]", 8080, "/x"},
      {"http://a%20b:1/%41~-._!$&'()*+,;=:@", "a%20b", 1, "/%41~-._!$&'()*+,;=:@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    OfferUrl url;
    ASSERT_TRUE(ParseOfferUrl(c.url, &url));
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
  }
}

TEST(ParseOfferUrl, RefusesWhatIsNotPlainHttpWithHostAndPort) {
  const std::string longest = "http://h:1/" + std::string(kMaxOfferUrlLength - 11, 'p');
  OfferUrl url;
  ASSERT_TRUE(ParseOfferUrl(longest, &url));
  const std::string bad[] = {
      "",
      "http://",
      "http://:8080",                  // no host
      "http://receiver",               // no port
      "http://receiver:",              // empty port
      "http://receiver:0",             // port 0
      "http://receiver:65536",
      "http://receiver:080808",        // six digits
      "http://receiver:80a",
      "http://receiver:-1",
      "https://receiver:443",
      "ftp://receiver:21",
      "file:///c:/x",
      "//receiver:80",
      "http:/receiver:80",
      "http://user@receiver:80",       // no user part
      "http://a:b:80",
      "http://[fe80::1]",              // a literal without a port
      "http://[fe80::1:80",
      "http://[zz]:80",
      "http://rec eiver:80",
      "http://receiver:80/a b",        // blanks, control bytes, query, fragment
      "http://receiver:80/a\r\nHost: x",
      std::string("http://receiver:80/a\0b", 22),
      "http://receiver:80/?q=1",
      "http://receiver:80/#f",
      "http://receiver:80/%4",         // a cut escape
      "http://receiver:80/%zz",
      "http://receiv\xC3\xA9r:80",     // bytes outside URL characters
      longest + "p",                   // one byte over the bound
      "http://" + std::string(60000, 'a') + ":8080",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_FALSE(ParseOfferUrl(text, &url));
  }
}

// The rule of the rewrite: the host, whatever it names, becomes the
// connected address; port and path stay as the offer wrote them.
TEST(OfferBaseUrl, ReplacesTheHostAndOnlyTheHost) {
  struct Case {
    std::string url;
    const char* expected;
  } cases[] = {
      {"http://192.168.5.6:8081", "http://10.77.0.2:8081"},
      {"http://192.168.5.6:8081/x/1.2.3.4/", "http://10.77.0.2:8081/x/1.2.3.4/"},  // a dotted quad in the path
      {"http://receiver:8081", "http://10.77.0.2:8081"},                        // a host name
      {"http://files.example:80/s", "http://10.77.0.2:80/s"},
      {"http://1.2.3.4.5:80", "http://10.77.0.2:80"},
      {"http://[::1]:8080", "http://10.77.0.2:8080"},
      {"http://" + std::string(60000, 'a') + ":8080", ""},  // refused, not rewritten
      {"http://receiver", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 80));
    EXPECT_EQ(OfferBaseUrl(c.url, "10.77.0.2"), c.expected);
  }
}

}  // namespace
