// RSA public-key encryption with PKCS #1 v1.5 type-2 padding, used to hand
// the payload key to the receiver. The arithmetic is the program's own
// (engine/net/big_num.h); the padding bytes come from OpenSSL's generator.
#pragma once

#include <cstdint>

constexpr int kRsaMaxModulusBits = 2048;
constexpr int kRsaMaxModulusLen = (kRsaMaxModulusBits + 7) / 8;  // 256

// Result codes of RSAPublicEncrypt and RSAModExp.
constexpr int kRsaOk = 0;
constexpr int kRsaErrorData = 0x1001;      // block not smaller than the modulus
constexpr int kRsaErrorLen = 0x1002;       // message too long for the key
constexpr int kRsaErrorRandom = 0x1003;    // the random source failed
constexpr int kRsaErrorKey = 0x1004;       // key size out of range

struct RSAPublicKey {
  uint32_t bits = 0;                           // modulus length in bits
  uint8_t modulus[kRsaMaxModulusLen] = {};     // big-endian, right-aligned
  uint8_t exponent[kRsaMaxModulusLen] = {};    // big-endian, right-aligned
};

// Encrypts |input| into |output| (at least kRsaMaxModulusLen bytes);
// |outputLen| receives (bits + 7) / 8. Nothing is written on failure.
int RSAPublicEncrypt(uint8_t* output, unsigned* outputLen, const uint8_t* input, unsigned inputLen,
                     const RSAPublicKey& key);

// Raw public-key operation c = m ^ e mod n on a block of the modulus length.
int RSAModExp(uint8_t* output, unsigned* outputLen, const uint8_t* block, unsigned blockLen,
              const RSAPublicKey& key);
