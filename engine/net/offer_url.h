// The "url" of a receiver's file offer, checked before any of it reaches a
// socket. Plain byte logic (no regular expressions, no recursion): the work
// is linear in the text and ends at kMaxOfferUrlLength, whatever the bytes.
//
// The host the offer names is never used: downloads go to the address this
// PC is connected to, so a receiver cannot point them at another machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kMaxOfferUrlLength = 2048;

struct OfferUrl {
  std::string host;  // as the offer names it
  uint16_t port = 0;
  std::string path;  // empty or beginning with '/'
};

// Reads "http://host:port[/path]": the scheme http (any case), a host of at
// least one character (a name, a dotted address or a bracketed literal;
// no user part), a decimal port 1..65535, and a path of URL characters only
// (no query, fragment, blanks or control bytes). False for anything else,
// and for text longer than kMaxOfferUrlLength.
bool ParseOfferUrl(const std::string& url, OfferUrl* parsed);

// The offer's url with its host, and only its host, replaced by |peer|
// (dotted IPv4 text): "http://<peer>:<port><path>". Empty when ParseOfferUrl
// refuses the url.
std::string OfferBaseUrl(const std::string& url, const std::string& peer);
