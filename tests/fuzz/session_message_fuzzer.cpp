// The session client's readers of the receiver's messages, over a run of
// messages as the transport reports them: each a two-byte type, a two-byte
// length and the payload (in a block of its own size).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "base/string_util.h"
#include "engine/net/message_type.h"
#include "engine/net/payload_crypto.h"
#include "engine/net/receiver_payloads.h"

namespace {

void Read(uint32_t type, const uint8_t* data, int length) {
  const MessageWords words = ReadMessageWords(type, data, length);
  if (words.count < 0 || words.count > 2 || (words.count > 0 && length < 4 * words.count)) abort();
  switch (type) {
    case TYPE_TV_NAME:
    case TYPE_TV_NAME_CHANGED:
    case TYPE_TV_FILE_SHARE: {
      const std::string text = PayloadText(data, length);
      if (text.size() > static_cast<size_t>(length)) abort();
      (void)nbase::Utf8ToWide(text);
      break;
    }
    case TYPE_SCREEN_CODE:
      if (ReadScreenCode(data, length).size() > 6) abort();
      break;
    case TYPE_SERVER_INFO: {
      const ServerInfoRecord info = ReadServerInfo(data, length);
      if (info.kept.size() > static_cast<size_t>(kServerInfoKept)) abort();
      (void)nbase::Utf8ToWide(info.name);
      break;
    }
    case MSG_TOUCH_SCREEN_DOWN:
    case MSG_TOUCH_SCREEN_MOVE:
    case MSG_TOUCH_SCREEN_UP: {
      TouchRecord touch;
      (void)ReadTouchRecord(data, length, &touch);
      break;
    }
    case TYPE_VIDEO_PARAM: {
      uint8_t record[kVideoParamSize];
      ReadVideoParamRecord(data, length, record);
      break;
    }
    case TYPE_RSA_PUBKEY: {
      const KeyExchangeAnswer answer = AnswerRsaPublicKey(data, length > 0 ? length : 0);
      if (answer.sendAesKey && answer.wrappedKey.size() != 256) abort();
      break;
    }
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at + 4 <= size) {
    const uint32_t type = data[at] | data[at + 1] << 8;
    size_t length = data[at + 2] | data[at + 3] << 8;
    at += 4;
    length = length < size - at ? length : size - at;
    uint8_t* payload = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    std::memcpy(payload, data + at, length);
    Read(type, length ? payload : nullptr, static_cast<int>(length));
    std::free(payload);
    at += length;
  }
  return 0;
}
