/*
 * Checks the big-number routines against libcrypto on random operands, and against fixed values
 * for a zero divisor and for byte order. In the random tests libcrypto makes the operands and the
 * reference result; the operands are then padded to fixed-width big-endian bytes, decoded to
 * digits, worked on, encoded again and compared as bytes. The operands differ from run to run, so
 * the trace names only the size that failed.
 */
#include "engine/net/big_num.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <vector>

#include "engine/net/rsa_public_encrypt.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;

Bytes Random(size_t n) {
  Bytes b(n);
  EXPECT_EQ(RAND_bytes(b.data(), static_cast<int>(n)), 1);
  return b;
}

// Fills the front with zeroes, so 5 in four bytes is 00 00 00 05. BN_bn2binpad returns -1 when the
// value needs more than n bytes, which the expectation reports.
Bytes Padded(const BIGNUM* value, size_t n) {
  Bytes out(n);
  EXPECT_EQ(BN_bn2binpad(value, out.data(), static_cast<int>(n)), static_cast<int>(n));
  return out;
}

// Our modular exponentiation against libcrypto's on random 2048-bit (and
// smaller) operands, with the exponents the key exchange uses and random ones.
TEST(BigNum, ModExpAgreesWithLibcrypto) {
  struct Case {
    int modulusBits;
    int exponentBytes;  // 0: 65537
  } cases[] = {{2048, 0}, {2048, 0}, {2048, 3}, {2048, 256}, {1024, 128}, {512, 0}, {64, 8}, {33, 5}};
  std::unique_ptr<BN_CTX, void (*)(BN_CTX*)> ctx(BN_CTX_new(), BN_CTX_free);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modulusBits);
    BnPtr n(BN_new()), m(BN_new()), e(BN_new()), r(BN_new());
    // The top bit is set so that the modulus has exactly the asked width: 33 bits need two 32-bit
    // digits, the upper one being just 1.
    ASSERT_EQ(BN_rand(n.get(), c.modulusBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD), 1);
    // The base is drawn from 0 up to n - 1, so it is already reduced.
    ASSERT_EQ(BN_rand_range(m.get(), n.get()), 1);
    if (c.exponentBytes == 0) {
      BN_set_word(e.get(), 65537);
    } else {
      Bytes eb = Random(static_cast<size_t>(c.exponentBytes));
      BN_bin2bn(eb.data(), static_cast<int>(eb.size()), e.get());
    }
    ASSERT_EQ(BN_mod_exp(r.get(), m.get(), e.get(), n.get(), ctx.get()), 1);

    Bytes nb = Padded(n.get(), 256), mb = Padded(m.get(), 256), eb = Padded(e.get(), 256);
    BigNumDigit nd[kBigNumMaxDigits], md[kBigNumMaxDigits], ed[kBigNumMaxDigits], rd[kBigNumMaxDigits];
    BigNumDecode(nd, kBigNumMaxDigits, nb.data(), 256);
    BigNumDecode(md, kBigNumMaxDigits, mb.data(), 256);
    BigNumDecode(ed, kBigNumMaxDigits, eb.data(), 256);
    int nDigits = BigNumDigits(nd, kBigNumMaxDigits);
    BigNumModExp(rd, md, ed, BigNumDigits(ed, kBigNumMaxDigits), nd, nDigits);
    Bytes ours(256);
    // rd was never initialised, so only the digits that belong to the modulus are read; the
    // encoder fills the remaining leading bytes with zeroes.
    BigNumEncode(ours.data(), 256, rd, nDigits);
    EXPECT_EQ(ours, Padded(r.get(), 256));
  }
}

TEST(BigNum, DivisionAgreesWithLibcrypto) {
  std::unique_ptr<BN_CTX, void (*)(BN_CTX*)> ctx(BN_CTX_new(), BN_CTX_free);
  const int divisorBits[] = {32, 33, 64, 1000, 2048};
  for (int bits : divisorBits) {
    SCOPED_TRACE(bits);
    BnPtr c(BN_new()), d(BN_new()), q(BN_new()), r(BN_new());
    ASSERT_EQ(BN_rand(c.get(), 4096, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), 1);
    // A set top bit also keeps the divisor from being zero, which BN_div would refuse.
    ASSERT_EQ(BN_rand(d.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY), 1);
    ASSERT_EQ(BN_div(q.get(), r.get(), c.get(), d.get(), ctx.get()), 1);

    Bytes cb = Padded(c.get(), 512), db = Padded(d.get(), 256);
    BigNumDigit cd[2 * kBigNumMaxDigits] = {}, dd[kBigNumMaxDigits], qd[2 * kBigNumMaxDigits], rd[kBigNumMaxDigits];
    BigNumDecode(cd, 128, cb.data(), 512);
    BigNumDecode(dd, kBigNumMaxDigits, db.data(), 256);
    // The counts are in 32-bit digits: 128 for the 512-byte dividend, 64 for the 256-byte divisor.
    // A 32-bit divisor is thus passed with 63 leading zero digits.
    BigNumDiv(qd, rd, cd, 128, dd, 64);
    Bytes qOurs(512), rOurs(256);
    BigNumEncode(qOurs.data(), 512, qd, 128);
    BigNumEncode(rOurs.data(), 256, rd, 64);
    EXPECT_EQ(qOurs, Padded(q.get(), 512));
    EXPECT_EQ(rOurs, Padded(r.get(), 256));
  }
}

TEST(BigNum, ZeroDivisorLeavesZeroes) {
  // The nines make sure that the zeroes expected below were written by the call.
  BigNumDigit c[4] = {1, 2, 3, 4}, d[2] = {0, 0}, q[4] = {9, 9, 9, 9}, r[2] = {9, 9};
  BigNumDiv(q, r, c, 4, d, 2);
  for (BigNumDigit v : q) EXPECT_EQ(v, 0u);
  for (BigNumDigit v : r) EXPECT_EQ(v, 0u);
}

TEST(BigNum, EncodeAndDecodeAreBigEndian) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  BigNumDigit a[3];
  // The last four bytes become digit 0, the 0x01 left over becomes digit 1, and digit 2 is
  // cleared.
  BigNumDecode(a, 3, bytes, 5);
  EXPECT_EQ(a[0], 0x02030405u);
  EXPECT_EQ(a[1], 0x01u);
  EXPECT_EQ(a[2], 0u);
  uint8_t out[7];
  BigNumEncode(out, 7, a, 3);
  const uint8_t expected[] = {0, 0, 0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(Bytes(out, out + 7), Bytes(expected, expected + 7));
  uint8_t cut[3];
  BigNumEncode(cut, 3, a, 3);  // digits that do not fit are dropped
  EXPECT_EQ(Bytes(cut, cut + 3), (Bytes{0x03, 0x04, 0x05}));
}

}  // namespace
