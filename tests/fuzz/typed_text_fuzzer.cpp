// Short texts from outside: the update server's version reply, and the
// receiver address or casting code the presenter types (or a receiver
// announces), read the ways the program reads them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "app/dialogs/version_reply.h"
#include "base/string_util.h"
#include "engine/net/ip_text_util.h"
#include "engine/net/screen_code_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  VersionReply reply;
  if (ParseVersionReply(text, &reply)) (void)reply.url.size();
  (void)PackVersionText(text.c_str());

  const std::wstring wide = nbase::Utf8ToWide(text);
  sockaddr_in address{};
  if (ParseIPString(wide.c_str(), &address) && address.sin_family != AF_INET) abort();
  // A code decoded against a local address's first octet: the text's first
  // characters up to a space play that head.
  const size_t space = text.find(' ');
  if (space != std::string::npos) {
    const std::string head = text.substr(0, space);
    const std::wstring code = nbase::Utf8ToWide(text.substr(space + 1));
    in_addr decoded{};
    (void)DecodeScreenCode(head.c_str(), code.c_str(), &decoded);
  }
  in_addr decoded{};
  (void)DecodeScreenCode("192", wide.c_str(), &decoded);
  return 0;
}
