// Payload encryption (AES-256-CTR under the program's fixed payload key) and
// the answer to the receiver's RSA public key, which hands it that key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kPayloadKeyLen = 32;
constexpr int kPayloadIvLen = 16;

// The fixed payload key compiled into the program (engine/net/payload_key.cpp).
extern const uint8_t kPayloadKey[kPayloadKeyLen];

// Encrypts |length| bytes with a fresh random IV. On success *out receives a
// new buffer (release with std::free) holding the IV followed by the
// ciphertext, and the result is length + 16. On failure the result is -1,
// *out is null and the failing step is logged. Safe on any thread.
int EncryptData(const uint8_t* input, int length, uint8_t** out);

// EncryptData for a stream of pictures: the cipher, its key schedule and the
// output buffer are kept from one call to the next, so a casting run does
// not allocate or set up the cipher per picture. One thread at a time.
class PayloadEncryptor {
 public:
  PayloadEncryptor();
  ~PayloadEncryptor();
  PayloadEncryptor(const PayloadEncryptor&) = delete;
  PayloadEncryptor& operator=(const PayloadEncryptor&) = delete;

  // Same bytes and result as EncryptData (a fresh IV every call); *out points
  // into the encryptor's buffer, valid until the next call.
  int Encrypt(const uint8_t* input, int length, const uint8_t** out);

 private:
  struct State;
  std::unique_ptr<State> mState;
};

// The payload cipher over one long stream, a slice at a time: AES-256-CTR
// under the payload key, started from an IV the caller draws. Each slice is
// encrypted at its own offset from the start, so a served file needs no
// more memory than a slice and slices may come in any order. The bytes are
// those EncryptData gives after the same IV. One thread at a time.
class PayloadCounterCipher {
 public:
  PayloadCounterCipher();
  ~PayloadCounterCipher();
  PayloadCounterCipher(const PayloadCounterCipher&) = delete;
  PayloadCounterCipher& operator=(const PayloadCounterCipher&) = delete;

  // A fresh random IV; false (logged) when no random bytes could be had.
  static bool DrawIv(uint8_t iv[kPayloadIvLen]);
  // Encrypts |length| bytes found at |offset| of the stream that starts at
  // |iv| into |out| (as long as the input); false (logged) on failure.
  bool Encrypt(const uint8_t iv[kPayloadIvLen], uint64_t offset, const uint8_t* input, size_t length,
               uint8_t* out);

 private:
  struct State;
  std::unique_ptr<State> mState;
};

// Layout of the receiver's TYPE_RSA_PUBKEY payload: a u32 switch in network
// order, then a SubjectPublicKeyInfo of a 2048-bit key whose modulus starts
// at DER offset 33.
constexpr size_t kRsaPubKeyModulusOffset = 4 + 33;
constexpr size_t kRsaPubKeyMinPayload = kRsaPubKeyModulusOffset + 256;  // 293

struct KeyExchangeAnswer {
  // The encryption switch to keep for the link: the receiver's switch, or 0
  // when its key could not be used (the answer is then TYPE_AES_NONE).
  uint32_t switchState = 0;
  // True: answer TYPE_AES_KEY with wrappedKey (256 bytes). False: answer
  // TYPE_AES_NONE with an empty payload.
  bool sendAesKey = false;
  std::vector<uint8_t> wrappedKey;
};

// Decides the answer to a TYPE_RSA_PUBKEY payload. Never reads past
// |length|: a payload shorter than 4 bytes counts as switch 0, and a switch
// that is on with a key shorter than 293 bytes (or a key that does not
// encrypt) is answered with TYPE_AES_NONE.
KeyExchangeAnswer AnswerRsaPublicKey(const uint8_t* payload, size_t length);
