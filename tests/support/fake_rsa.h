// The fake receiver's RSA key pair (2048 bits, e = 65537), made with OpenSSL
// once per process and shared by every fake.
#pragma once

#include <memory>

#include "tests/support/fake_wire.h"

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace fake {

class FakeRsaKey {
 public:
  static std::shared_ptr<FakeRsaKey> Shared();
  ~FakeRsaKey();
  FakeRsaKey(const FakeRsaKey&) = delete;
  FakeRsaKey& operator=(const FakeRsaKey&) = delete;

  bool Valid() const { return mKey != nullptr; }
  const Bytes& PublicDer() const { return mDer; }
  // PKCS #1 v1.5 decryption.
  bool Decrypt(const Bytes& cipher, Bytes* plain) const;
  // Raw private-key operation: the whole padded block.
  bool DecryptRaw(const Bytes& cipher, Bytes* block) const;

 private:
  FakeRsaKey();
  bool Run(const Bytes& cipher, int padding, Bytes* out) const;

  ::evp_pkey_st* mKey = nullptr;
  Bytes mDer;
};

bool AesCtrDecrypt(const Bytes& key, const Bytes& encrypted, Bytes* plain);

}  // namespace fake
