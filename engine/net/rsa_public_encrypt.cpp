#include "engine/net/rsa_public_encrypt.h"

#include <openssl/rand.h>

#include <cstring>

#include "engine/net/big_num.h"

namespace {

// Fills |count| bytes with non-zero random bytes.
bool NonZeroRandomBytes(uint8_t* out, unsigned count) {
  unsigned filled = 0;
  uint8_t batch[64];
  // A batch of 64 holds on average a quarter of a zero byte, so a few
  // rounds suffice; the bound keeps a broken generator from spinning.
  for (int round = 0; filled < count && round < 1000; ++round) {
    if (RAND_bytes(batch, sizeof(batch)) != 1) return false;
    for (unsigned i = 0; i < sizeof(batch) && filled < count; ++i) {
      if (batch[i] != 0) out[filled++] = batch[i];
    }
  }
  return filled == count;
}

bool KeyLengthOk(const RSAPublicKey& key) {
  return key.bits > 0 && key.bits <= kRsaMaxModulusBits;
}

}  // namespace

int RSAPublicEncrypt(uint8_t* output, unsigned* outputLen, const uint8_t* input, unsigned inputLen,
                     const RSAPublicKey& key) {
  if (!KeyLengthOk(key)) return kRsaErrorKey;
  unsigned k = (key.bits + 7) / 8;
  if (inputLen + 11 > k) return kRsaErrorLen;

  uint8_t block[kRsaMaxModulusLen];
  block[0] = 0x00;
  block[1] = 0x02;
  unsigned padLen = k - inputLen - 3;
  if (!NonZeroRandomBytes(block + 2, padLen)) return kRsaErrorRandom;
  block[2 + padLen] = 0x00;
  if (inputLen) std::memcpy(block + 3 + padLen, input, inputLen);

  int result = RSAModExp(output, outputLen, block, k, key);
  std::memset(block, 0, sizeof(block));
  return result;
}

int RSAModExp(uint8_t* output, unsigned* outputLen, const uint8_t* block, unsigned blockLen,
              const RSAPublicKey& key) {
  if (!KeyLengthOk(key) || blockLen > kRsaMaxModulusLen) return kRsaErrorKey;
  BigNumDigit m[kBigNumMaxDigits], n[kBigNumMaxDigits], e[kBigNumMaxDigits], c[kBigNumMaxDigits];
  BigNumDecode(m, kBigNumMaxDigits, block, static_cast<int>(blockLen));
  BigNumDecode(n, kBigNumMaxDigits, key.modulus, kRsaMaxModulusLen);
  BigNumDecode(e, kBigNumMaxDigits, key.exponent, kRsaMaxModulusLen);
  int nDigits = BigNumDigits(n, kBigNumMaxDigits);
  int eDigits = BigNumDigits(e, kBigNumMaxDigits);

  // Compared over every digit, so that a tiny or zero modulus from the peer
  // is refused here instead of reaching the division.
  if (nDigits == 0 || BigNumCmp(m, n, kBigNumMaxDigits) >= 0) return kRsaErrorData;

  BigNumModExp(c, m, e, eDigits, n, nDigits);
  unsigned k = (key.bits + 7) / 8;
  BigNumEncode(output, static_cast<int>(k), c, nDigits);
  *outputLen = k;
  return kRsaOk;
}
