#include "engine/media/mic_unit.h"

int32_t MicUnitBytes(int32_t length, bool overDongle) {
  if (length <= 0) return 0;
  if (!overDongle) return length;
  return length > kDongleWrapperBytes ? length - kDongleWrapperBytes : 0;
}
