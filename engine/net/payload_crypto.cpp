#include "engine/net/payload_crypto.h"

#include <windows.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/log.h"
#include "engine/net/rsa_public_encrypt.h"

namespace {

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

struct CipherDeleter {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

// Room for the IV, the ciphertext and the cipher's block (1 for CTR); 0 when
// the length is out of range.
size_t OutputSize(int length) {
  const size_t size = static_cast<size_t>(length) + EVP_CIPHER_get_block_size(EVP_aes_256_ctr()) +
                      kPayloadIvLen;
  return size > static_cast<size_t>(INT32_MAX) ? 0 : size;
}

// Draws an IV, starts ctx on it (with cipher and key when cipher is given,
// else with those ctx already has) and writes the IV and the ciphertext to
// out. Returns the bytes written, or -1 with the failing step logged.
int EncryptInto(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const uint8_t* input, int length,
                uint8_t* out) {
  uint8_t iv[kPayloadIvLen];
  if (RAND_bytes(iv, sizeof(iv)) != 1) {
    LogPrintf("Failed yo generate random IV\n");
    return -1;
  }
  if (EVP_EncryptInit_ex(ctx, cipher, nullptr, cipher ? kPayloadKey : nullptr, iv) != 1) {
    LogPrintf("Initialise the encryption operation fail\n");
    return -1;
  }
  int updateLen = 0;
  if (EVP_EncryptUpdate(ctx, out + kPayloadIvLen, &updateLen, input, length) != 1) {
    LogPrintf("Provide the message to be encrypted, and obtain the encrypted output fail:error=%lu\n",
              GetLastError());
    return -1;
  }
  int finalLen = 0;
  if (EVP_EncryptFinal_ex(ctx, out + kPayloadIvLen + updateLen, &finalLen) != 1) {
    LogPrintf("Finalise the encryption fail\n");
    return -1;
  }
  std::copy(iv, iv + kPayloadIvLen, out);
  return updateLen + finalLen + kPayloadIvLen;
}

uint32_t ReadU32BE(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

int EncryptData(const uint8_t* input, int length, uint8_t** out) {
  if (out) *out = nullptr;
  if (!out || length < 0 || (length > 0 && !input)) return -1;

  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) {
    LogPrintf("Create and initialise the context fail\n");
    return -1;
  }
  const size_t size = OutputSize(length);
  std::unique_ptr<uint8_t, FreeDeleter> buffer(
      size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr);
  if (!buffer) {
    LogPrintf("memory allocation fail\n");
    return -1;
  }
  const int written = EncryptInto(ctx.get(), EVP_aes_256_ctr(), input, length, buffer.get());
  if (written < 0) return -1;
  *out = buffer.release();
  return written;
}

struct PayloadEncryptor::State {
  CipherCtxPtr ctx;
  // Fetched once: handing EVP_aes_256_ctr() to every start would look the
  // implementation up again each time.
  std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher;
  bool keyed = false;  // ctx holds the key schedule
  std::vector<uint8_t> buffer;
};

PayloadEncryptor::PayloadEncryptor() : mState(std::make_unique<State>()) {}

PayloadEncryptor::~PayloadEncryptor() = default;

int PayloadEncryptor::Encrypt(const uint8_t* input, int length, const uint8_t** out) {
  if (out) *out = nullptr;
  if (!out || length < 0 || (length > 0 && !input)) return -1;
  State& s = *mState;
  if (!s.ctx) s.ctx.reset(EVP_CIPHER_CTX_new());
  if (!s.cipher) s.cipher.reset(EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr));
  if (!s.ctx || !s.cipher) {
    LogPrintf("Create and initialise the context fail\n");
    return -1;
  }
  const size_t size = OutputSize(length);
  if (size == 0) {
    LogPrintf("memory allocation fail\n");
    return -1;
  }
  if (s.buffer.size() < size) s.buffer.resize(size);
  // Later pictures only restart the counter on a new IV.
  const int written = EncryptInto(s.ctx.get(), s.keyed ? nullptr : s.cipher.get(), input, length,
                                  s.buffer.data());
  if (written < 0) {
    s.keyed = false;
    return -1;
  }
  s.keyed = true;
  *out = s.buffer.data();
  return written;
}

struct PayloadCounterCipher::State {
  CipherCtxPtr ctx;
  std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher;
  bool keyed = false;  // ctx holds the key schedule
};

PayloadCounterCipher::PayloadCounterCipher() : mState(std::make_unique<State>()) {}

PayloadCounterCipher::~PayloadCounterCipher() = default;

bool PayloadCounterCipher::DrawIv(uint8_t iv[kPayloadIvLen]) {
  if (RAND_bytes(iv, kPayloadIvLen) == 1) return true;
  LogPrintf("Failed yo generate random IV\n");
  return false;
}

bool PayloadCounterCipher::Encrypt(const uint8_t iv[kPayloadIvLen], uint64_t offset, const uint8_t* input,
                                   size_t length, uint8_t* out) {
  if (length > 0 && (!input || !out)) return false;
  State& s = *mState;
  if (!s.ctx) s.ctx.reset(EVP_CIPHER_CTX_new());
  if (!s.cipher) s.cipher.reset(EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr));
  if (!s.ctx || !s.cipher) {
    LogPrintf("Create and initialise the context fail\n");
    return false;
  }
  // The counter block of |offset|: the IV plus the blocks before it, as one
  // 128-bit big-endian number (the cipher carries through all 16 bytes).
  uint8_t counter[kPayloadIvLen];
  uint64_t add = offset / kPayloadIvLen;
  unsigned carry = 0;
  for (int i = kPayloadIvLen - 1; i >= 0; --i) {
    const unsigned sum = iv[i] + static_cast<unsigned>(add & 0xff) + carry;
    counter[i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
    add >>= 8;
  }
  if (EVP_EncryptInit_ex(s.ctx.get(), s.keyed ? nullptr : s.cipher.get(), nullptr, s.keyed ? nullptr : kPayloadKey,
                         counter) != 1) {
    s.keyed = false;
    LogPrintf("Initialise the encryption operation fail\n");
    return false;
  }
  s.keyed = true;
  // An offset inside a block: the key stream's first bytes belong to the
  // bytes before it.
  uint8_t skipped[kPayloadIvLen] = {};
  int written = 0;
  const int skip = static_cast<int>(offset % kPayloadIvLen);
  if (skip > 0 && EVP_EncryptUpdate(s.ctx.get(), skipped, &written, skipped, skip) != 1) return false;
  for (size_t done = 0; done < length;) {
    const int part = static_cast<int>(std::min<size_t>(length - done, 1u << 30));
    if (EVP_EncryptUpdate(s.ctx.get(), out + done, &written, input + done, part) != 1 || written != part) {
      LogPrintf("Provide the message to be encrypted, and obtain the encrypted output fail\n");
      return false;
    }
    done += static_cast<size_t>(part);
  }
  return true;
}

KeyExchangeAnswer AnswerRsaPublicKey(const uint8_t* payload, size_t length) {
  KeyExchangeAnswer answer;
  uint32_t requested = (payload && length >= 4) ? ReadU32BE(payload) : 0;
  LogPrintf("switchState:%u,rsaPubKeyLen:%d\n", requested, length >= 4 ? static_cast<int>(length - 4) : 0);
  if (requested == 0) return answer;
  if (length < kRsaPubKeyMinPayload) {
    LogPrintf("rsa public key too short:%d, answering without encryption\n", static_cast<int>(length));
    return answer;
  }

  // The exponent inside the DER is not read: the receivers use 65537.
  RSAPublicKey key;
  key.bits = 2048;
  std::copy(payload + kRsaPubKeyModulusOffset, payload + kRsaPubKeyMinPayload, key.modulus);
  key.exponent[kRsaMaxModulusLen - 3] = 0x01;
  key.exponent[kRsaMaxModulusLen - 2] = 0x00;
  key.exponent[kRsaMaxModulusLen - 1] = 0x01;

  uint8_t wrapped[kRsaMaxModulusLen];
  unsigned wrappedLen = 0;
  int result = RSAPublicEncrypt(wrapped, &wrappedLen, kPayloadKey, kPayloadKeyLen, key);
  if (result != kRsaOk) {
    LogPrintf("RSAPublicEncrypt fail:%d, answering without encryption\n", result);
    return answer;
  }
  answer.switchState = requested;
  answer.sendAesKey = true;
  answer.wrappedKey.assign(wrapped, wrapped + wrappedLen);
  return answer;
}
