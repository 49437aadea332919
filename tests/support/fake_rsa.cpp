#include "tests/support/fake_rsa.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <mutex>

namespace fake {

std::shared_ptr<FakeRsaKey> FakeRsaKey::Shared() {
  static std::mutex lock;
  static std::shared_ptr<FakeRsaKey> key;
  std::lock_guard<std::mutex> guard(lock);
  if (!key) key.reset(new FakeRsaKey());
  return key;
}

FakeRsaKey::FakeRsaKey() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  if (!ctx) return;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048) == 1 &&
      EVP_PKEY_keygen(ctx, &key) == 1) {
    mKey = key;
  }
  EVP_PKEY_CTX_free(ctx);
  if (!mKey) return;
  const int len = i2d_PUBKEY(mKey, nullptr);
  if (len <= 0) return;
  mDer.resize(len);
  unsigned char* p = mDer.data();
  i2d_PUBKEY(mKey, &p);
}

FakeRsaKey::~FakeRsaKey() { EVP_PKEY_free(mKey); }

bool FakeRsaKey::Run(const Bytes& cipher, int padding, Bytes* out) const {
  if (!mKey) return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(mKey, nullptr);
  if (!ctx) return false;
  bool ok = false;
  size_t len = 0;
  if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &len, cipher.data(), cipher.size()) == 1) {
    out->resize(len);
    if (EVP_PKEY_decrypt(ctx, out->data(), &len, cipher.data(), cipher.size()) == 1) {
      out->resize(len);
      ok = true;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

bool FakeRsaKey::Decrypt(const Bytes& cipher, Bytes* plain) const {
  return Run(cipher, RSA_PKCS1_PADDING, plain);
}

bool FakeRsaKey::DecryptRaw(const Bytes& cipher, Bytes* block) const {
  return Run(cipher, RSA_NO_PADDING, block);
}

bool AesCtrDecrypt(const Bytes& key, const Bytes& encrypted, Bytes* plain) {
  if (key.size() != 32 || encrypted.size() < 16) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  plain->assign(encrypted.size() - 16 + 16, 0);
  int n = 0;
  int fin = 0;
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key.data(), encrypted.data()) == 1 &&
            EVP_DecryptUpdate(ctx, plain->data(), &n, encrypted.data() + 16,
                              static_cast<int>(encrypted.size() - 16)) == 1 &&
            EVP_DecryptFinal_ex(ctx, plain->data() + n, &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (ok) plain->resize(n + fin);
  return ok;
}

}  // namespace fake
