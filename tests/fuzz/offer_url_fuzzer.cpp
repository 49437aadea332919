// The url of a receiver's file offer, as raw bytes: the reader and the
// rewrite to the connected address (tests/fuzz/json_fuzzer.cpp reaches the
// same functions through whole offers).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/net/file_share_offer.h"
#include "engine/net/offer_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  OfferUrl parsed;
  const bool ok = ParseOfferUrl(url, &parsed);
  const std::string rewritten = RewriteOfferUrl(url, 0x0200A8C0);  // 192.168.0.2
  const std::string based = OfferBaseUrl(url, "peer");
  if (!ok) {
    if (!rewritten.empty() || !based.empty()) abort();
    return 0;
  }
  if (url.size() > kMaxOfferUrlLength || parsed.host.empty() || parsed.port == 0) abort();
  if (!parsed.path.empty() && parsed.path[0] != '/') abort();
  // Host and path are the url's own bytes, at their places.
  if (url.compare(7, parsed.host.size(), parsed.host) != 0) abort();
  if (url.compare(url.size() - parsed.path.size(), parsed.path.size(), parsed.path) != 0) abort();
  const std::string tail = ":" + std::to_string(parsed.port) + parsed.path;
  if (rewritten != "http://192.168.0.2" + tail || based != "http://peer" + tail) abort();
  // The rewrite is a url the reader takes, naming the connected address
  // (unless the longer address took it past the length bound).
  OfferUrl again;
  if (rewritten.size() <= kMaxOfferUrlLength &&
      (!ParseOfferUrl(rewritten, &again) || again.host != "192.168.0.2" ||
       again.port != parsed.port || again.path != parsed.path)) {
    abort();
  }
  return 0;
}
