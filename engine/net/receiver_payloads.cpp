#include "engine/net/receiver_payloads.h"

#include <windows.h>

#include <cstring>

#include "base/string_util.h"
#include "engine/net/byte_order.h"

std::string PayloadText(const uint8_t* data, int length) {
  if (!data || length <= 0) return std::string();
  const void* nul = memchr(data, 0, length);
  const size_t n = nul ? static_cast<const uint8_t*>(nul) - data : static_cast<size_t>(length);
  return std::string(reinterpret_cast<const char*>(data), n);
}

MessageWords ReadMessageWords(uint32_t type, const uint8_t* data, int length) {
  MessageWords words;
  if (!data || length < 4) return words;
  const bool littleEndian = type == TYPE_KEY_EVENT;
  words.count = length >= 8 ? 2 : 1;
  words.first = littleEndian ? ReadLe32(data) : ReadBe32(data);
  if (words.count == 2) words.second = littleEndian ? ReadLe32(data + 4) : ReadBe32(data + 4);
  return words;
}

ServerInfoRecord ReadServerInfo(const uint8_t* data, int length) {
  ServerInfoRecord record;
  const int kept = !data ? 0 : length < kServerInfoKept ? (length > 0 ? length : 0) : kServerInfoKept;
  record.kept.assign(data, data + kept);
  if (kept >= 8) record.osType = ReadLe32(record.kept.data() + 4);
  if (kept > kServerInfoNameOffset) {
    record.name = PayloadText(record.kept.data() + kServerInfoNameOffset, kept - kServerInfoNameOffset);
  }
  return record;
}

std::wstring ReadScreenCode(const uint8_t* data, int length) {
  return nbase::MultiByteToWide(PayloadText(data, length), CP_ACP).substr(0, 6);
}

bool ReadTouchRecord(const uint8_t* data, int length, TouchRecord* out) {
  if (!data || length < 20) return false;
  out->x = static_cast<int32_t>(ReadLe32(data));
  out->y = static_cast<int32_t>(ReadLe32(data + 4));
  out->word2 = ReadLe32(data + 8);
  out->touchId = static_cast<int32_t>(ReadLe32(data + 12));
  out->word4 = ReadLe32(data + 16);
  return true;
}

void ReadVideoParamRecord(const uint8_t* data, int length, uint8_t (&record)[kVideoParamSize]) {
  memset(record, 0, sizeof(record));
  if (data && length > 0) memcpy(record, data, length < kVideoParamSize ? length : kVideoParamSize);
}
