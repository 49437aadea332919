#include "engine/net/payload_crypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/rsa_public_encrypt.h"
#include "tests/engine/net/codec/host_command.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

std::string Hex(const uint8_t* data, size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

Bytes RandomBytes(size_t n) {
  Bytes data(n);
  if (n) {
    EXPECT_EQ(RAND_bytes(data.data(), static_cast<int>(n)), 1);
  }
  return data;
}

// With an encryptor: every call of a test goes through that one, as a
// casting run's pictures do; without: EncryptData.
Bytes Encrypt(const Bytes& input, PayloadEncryptor* reused = nullptr) {
  const int size = static_cast<int>(input.size());
  if (reused) {
    const uint8_t* out = nullptr;
    const int length = reused->Encrypt(input.data(), size, &out);
    EXPECT_EQ(length, size + 16);
    if (length < 0 || !out) return {};
    return Bytes(out, out + length);
  }
  uint8_t* out = nullptr;
  int length = EncryptData(input.data(), size, &out);
  std::unique_ptr<uint8_t, FreeDeleter> owner(out);
  EXPECT_EQ(length, size + 16);
  if (length < 0 || !out) return {};
  return Bytes(out, out + length);
}

TEST(EncryptData, EmptyInputGivesTheIvAlone) {
  PayloadEncryptor encryptor;
  for (PayloadEncryptor* reused : {static_cast<PayloadEncryptor*>(nullptr), &encryptor}) {
    Bytes out = Encrypt({}, reused);
    EXPECT_EQ(out.size(), 16u);
  }
}

TEST(EncryptData, EveryCallDrawsAFreshIv) {
  PayloadEncryptor encryptor;
  for (PayloadEncryptor* reused : {static_cast<PayloadEncryptor*>(nullptr), &encryptor}) {
    SCOPED_TRACE(reused ? "encryptor" : "EncryptData");
    Bytes input(64, 0x41);
    Bytes a = Encrypt(input, reused);
    Bytes b = Encrypt(input, reused);
    ASSERT_EQ(a.size(), 80u);
    ASSERT_EQ(b.size(), 80u);
    EXPECT_NE(Bytes(a.begin(), a.begin() + 16), Bytes(b.begin(), b.begin() + 16));
    EXPECT_NE(Bytes(a.begin() + 16, a.end()), Bytes(b.begin() + 16, b.end()));
  }
}

TEST(EncryptData, RefusesBadArguments) {
  uint8_t* out = reinterpret_cast<uint8_t*>(1);
  uint8_t byte = 0;
  EXPECT_EQ(EncryptData(&byte, -1, &out), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(EncryptData(nullptr, 5, &out), -1);
  EXPECT_EQ(EncryptData(&byte, 1, nullptr), -1);

  PayloadEncryptor encryptor;
  const uint8_t* view = &byte;
  EXPECT_EQ(encryptor.Encrypt(&byte, -1, &view), -1);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(encryptor.Encrypt(nullptr, 5, &view), -1);
  EXPECT_EQ(encryptor.Encrypt(&byte, 1, nullptr), -1);
}

// The host's openssl, which we did not write, must decrypt what we encrypt.
void CheckDecryptsWithOpenssl(PayloadEncryptor* reused) {
  hostcmd::ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  const std::string keyHex = Hex(kPayloadKey, kPayloadKeyLen);
  const size_t sizes[] = {0, 1, 15, 16, 17, 1000, 100000, 33};
  std::string script;
  std::vector<Bytes> inputs;
  for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
    Bytes input = RandomBytes(sizes[i]);
    Bytes encrypted = Encrypt(input, reused);
    ASSERT_EQ(encrypted.size(), input.size() + 16);
    std::wstring name = L"c" + std::to_wstring(i);
    ASSERT_TRUE(hostcmd::WriteBinaryFile(dir.File(name), encrypted.data() + 16, encrypted.size() - 16));
    script += "openssl enc -d -aes-256-ctr -K " + keyHex + " -iv " + Hex(encrypted.data(), 16) + " -in '" +
              dir.HostFile(name) + "' -out '" + dir.HostFile(L"p" + std::to_wstring(i)) + "' || exit 1\n";
    inputs.push_back(input);
  }
  hostcmd::HostResult run = hostcmd::RunHostCommand(script);
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    std::string plain;
    ASSERT_TRUE(hostcmd::ReadBinaryFile(dir.File(L"p" + std::to_wstring(i)), &plain));
    EXPECT_TRUE(plain == std::string(inputs[i].begin(), inputs[i].end()));
  }
}

// The encryptor goes through the sizes in turn: a partial block left from one
// call must not shift the next one's key stream.
TEST(EncryptData, DecryptsWithTheOpensslCommandLine) {
  PayloadEncryptor encryptor;
  for (PayloadEncryptor* reused : {static_cast<PayloadEncryptor*>(nullptr), &encryptor}) {
    SCOPED_TRACE(reused ? "encryptor" : "EncryptData");
    CheckDecryptsWithOpenssl(reused);
  }
}

// Slices of a stream encrypted each at its own offset, in any order, give
// the bytes of the whole stream encrypted at once: after EncryptData's IV,
// and across the carry of the counter's lower half into its upper half,
// which OpenSSL's own whole-stream encryption is the reference for.
TEST(PayloadCounterCipher, SlicesAtTheirOffsetsMatchTheWholeStream) {
  const Bytes input = RandomBytes(1000);
  const Bytes whole = Encrypt(input);
  ASSERT_EQ(whole.size(), 1016u);

  uint8_t carryIv[kPayloadIvLen] = {0, 0, 0, 0, 0, 0, 0, 7, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfd};
  Bytes carryWhole(input.size());
  {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, kPayloadKey, carryIv), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, carryWhole.data(), &n, input.data(), static_cast<int>(input.size())), 1);
    EVP_CIPHER_CTX_free(ctx);
  }

  struct Stream {
    const char* name;
    const uint8_t* iv;
    Bytes expected;
  } streams[] = {{"EncryptData's IV", whole.data(), Bytes(whole.begin() + 16, whole.end())},
                 {"a carrying counter", carryIv, carryWhole}};
  // Spans begin at a block's start, inside blocks, and go out of order.
  const std::pair<size_t, size_t> slices[] = {{600, 1000}, {0, 5}, {5, 21}, {21, 32}, {32, 33}, {33, 600}};
  PayloadCounterCipher cipher;
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.name);
    Bytes out(input.size());
    for (const auto& slice : slices) {
      ASSERT_TRUE(cipher.Encrypt(stream.iv, slice.first, input.data() + slice.first, slice.second - slice.first,
                                 out.data() + slice.first));
    }
    EXPECT_EQ(Hex(out.data(), out.size()), Hex(stream.expected.data(), stream.expected.size()));
  }
}

Bytes PubKeyPayload(uint32_t switchState, const std::string& der) {
  Bytes payload(4 + der.size());
  payload[0] = static_cast<uint8_t>(switchState >> 24);
  payload[1] = static_cast<uint8_t>(switchState >> 16);
  payload[2] = static_cast<uint8_t>(switchState >> 8);
  payload[3] = static_cast<uint8_t>(switchState);
  std::copy(der.begin(), der.end(), payload.begin() + 4);
  return payload;
}

// A real 2048-bit key made by the host's openssl wraps the payload key so
// that `openssl pkeyutl` recovers it, with PKCS #1 v1.5 type-2 padding.
TEST(AnswerRsaPublicKey, WrappedKeyDecryptsWithOpensslPkeyutl) {
  hostcmd::ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  hostcmd::HostResult made = hostcmd::RunHostCommand(
      "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_keygen_pubexp:65537 -out '" +
      dir.HostFile(L"key.pem") + "' && openssl pkey -in '" + dir.HostFile(L"key.pem") +
      "' -pubout -outform DER -out '" + dir.HostFile(L"pub.der") + "'");
  ASSERT_TRUE(made.ran);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::string der;
  ASSERT_TRUE(hostcmd::ReadBinaryFile(dir.File(L"pub.der"), &der));
  ASSERT_EQ(der.size(), 294u);

  Bytes payload = PubKeyPayload(1, der);
  KeyExchangeAnswer answer = AnswerRsaPublicKey(payload.data(), payload.size());
  ASSERT_TRUE(answer.sendAesKey);
  EXPECT_EQ(answer.switchState, 1u);
  ASSERT_EQ(answer.wrappedKey.size(), 256u);
  ASSERT_TRUE(hostcmd::WriteBinaryFile(dir.File(L"wrapped.bin"), answer.wrappedKey.data(), 256));

  hostcmd::HostResult run = hostcmd::RunHostCommand(
      "openssl pkeyutl -decrypt -inkey '" + dir.HostFile(L"key.pem") + "' -in '" + dir.HostFile(L"wrapped.bin") +
      "' -out '" + dir.HostFile(L"key.bin") + "' && openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:none -inkey '" +
      dir.HostFile(L"key.pem") + "' -in '" + dir.HostFile(L"wrapped.bin") + "' -out '" + dir.HostFile(L"block.bin") +
      "'");
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string key, block;
  ASSERT_TRUE(hostcmd::ReadBinaryFile(dir.File(L"key.bin"), &key));
  EXPECT_EQ(key, std::string(reinterpret_cast<const char*>(kPayloadKey), kPayloadKeyLen));

  ASSERT_TRUE(hostcmd::ReadBinaryFile(dir.File(L"block.bin"), &block));
  ASSERT_EQ(block.size(), 256u);
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x02);
  for (size_t i = 2; i < 2 + 221; ++i) EXPECT_NE(block[i], 0) << i;
  EXPECT_EQ(block[223], 0x00);
  EXPECT_EQ(block.substr(224), key);

  // A second answer uses other padding, so the wrapped bytes differ.
  KeyExchangeAnswer second = AnswerRsaPublicKey(payload.data(), payload.size());
  EXPECT_NE(second.wrappedKey, answer.wrappedKey);
}

TEST(AnswerRsaPublicKey, SwitchOffOrUnusableKeyAnswersWithoutEncryption) {
  std::string fakeDer(294, '\x01');
  struct Case {
    const char* what;
    Bytes payload;
  } cases[] = {
      {"switch off", PubKeyPayload(0, fakeDer)},
      {"empty payload", {}},
      {"three bytes", {0, 0, 1}},
      {"switch only", PubKeyPayload(1, "")},
      {"key one byte short", PubKeyPayload(1, std::string(288, '\x01'))},
      {"zero modulus", PubKeyPayload(1, std::string(294, '\0'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of exactly the payload's length: reading past it is a fault.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.payload.size() + 1]);
    if (!c.payload.empty()) std::memcpy(exact.get(), c.payload.data(), c.payload.size());
    KeyExchangeAnswer answer = AnswerRsaPublicKey(exact.get(), c.payload.size());
    EXPECT_FALSE(answer.sendAesKey);
    EXPECT_TRUE(answer.wrappedKey.empty());
    EXPECT_EQ(answer.switchState, 0u);
  }
}

RSAPublicKey KeyWithModulus(const Bytes& modulus) {
  RSAPublicKey key;
  key.bits = 2048;
  std::memcpy(key.modulus + (256 - modulus.size()), modulus.data(), modulus.size());
  key.exponent[253] = 1;
  key.exponent[255] = 1;
  return key;
}

TEST(RSAPublicEncrypt, ChecksLengthsAndModulus) {
  Bytes modulus(256, 0xFF);
  RSAPublicKey key = KeyWithModulus(modulus);
  uint8_t out[256];
  unsigned outLen = 0;
  Bytes input(246, 0x55);
  EXPECT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), 246, key), kRsaErrorLen);
  EXPECT_EQ(outLen, 0u);
  EXPECT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), 245, key), kRsaOk);
  EXPECT_EQ(outLen, 256u);

  Bytes low(256, 0xFF);
  low[0] = 0x00;
  low[1] = 0x01;
  key = KeyWithModulus(low);
  outLen = 0;
  EXPECT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), 32, key), kRsaErrorData);
  EXPECT_EQ(outLen, 0u);

  key = KeyWithModulus(Bytes(256, 0));
  EXPECT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), 32, key), kRsaErrorData);
  key = KeyWithModulus(Bytes{0x07});  // a tiny modulus from a hostile peer
  EXPECT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), 32, key), kRsaErrorData);

  key.bits = 4096;
  EXPECT_EQ(RSAPublicEncrypt(out, &outLen, input.data(), 32, key), kRsaErrorKey);
}

}  // namespace
