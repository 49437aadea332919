/*
 * Unsigned multi-precision arithmetic on arrays of 32-bit digits, least significant digit first,
 * up to modular exponentiation. Byte strings are the other way round, most significant byte first,
 * and BigNumDecode and BigNumEncode translate between the two. BigNumModExp is a chain of
 * BigNumModMult calls, each a full BigNumMult followed by the remainder of BigNumDiv. Lengths are
 * passed by the caller and not checked against kBigNumMaxDigits, which sizes the local arrays.
 */
#include "engine/net/big_num.h"

namespace {

constexpr int kDigitBits = 32;

// Significant bits of one digit.
unsigned DigitBits(BigNumDigit a) {
  unsigned bits = 0;
  while (a) {
    ++bits;
    a >>= 1;
  }
  return bits;
}

// a = b - c * d (digits long); returns the borrow into the next digit.
BigNumDigit SubDigitMult(BigNumDigit* a, const BigNumDigit* b, BigNumDigit c, const BigNumDigit* d,
                         int digits) {
  if (c == 0) {
    BigNumAssign(a, b, digits);
    return 0;
  }
  uint64_t carry = 0;   // high part of the products not yet subtracted
  uint64_t borrow = 0;  // 0 or 1
  for (int i = 0; i < digits; ++i) {
    // Cannot overflow: even the largest product plus a full 32-bit carry stays below 2^64.
    uint64_t product = static_cast<uint64_t>(c) * d[i] + carry;
    carry = product >> 32;
    uint64_t low = product & 0xFFFFFFFFu;
    uint64_t diff = static_cast<uint64_t>(b[i]) - low - borrow;
    a[i] = static_cast<BigNumDigit>(diff);
    // A negative difference wraps around in 64 bits, which sets the top bit.
    borrow = (diff >> 63) ? 1 : 0;
  }
  return static_cast<BigNumDigit>(carry + borrow);
}

}  // namespace

// Bytes 01 02 03 04 05 give a[0] = 0x02030405 and a[1] = 0x01. Leading bytes that do not fit into
// the digits are dropped.
void BigNumDecode(BigNumDigit* a, int digits, const uint8_t* bytes, int byteCount) {
  int i = 0;
  int j = byteCount - 1;
  for (; i < digits && j >= 0; ++i) {
    BigNumDigit t = 0;
    for (unsigned u = 0; j >= 0 && u < 32; --j, u += 8) t |= static_cast<BigNumDigit>(bytes[j]) << u;
    a[i] = t;
  }
  for (; i < digits; ++i) a[i] = 0;
}

void BigNumEncode(uint8_t* bytes, int byteCount, const BigNumDigit* a, int digits) {
  int i = 0;
  int j = byteCount - 1;
  for (; i < digits && j >= 0; ++i) {
    BigNumDigit t = a[i];
    for (unsigned u = 0; j >= 0 && u < 32; --j, u += 8) bytes[j] = static_cast<uint8_t>(t >> u);
  }
  // A short number is padded with leading zero bytes; digits beyond byteCount were dropped above.
  for (; j >= 0; --j) bytes[j] = 0;
}

void BigNumAssignZero(BigNumDigit* a, int digits) {
  for (int i = 0; i < digits; ++i) a[i] = 0;
}

void BigNumAssign(BigNumDigit* a, const BigNumDigit* b, int digits) {
  for (int i = 0; i < digits; ++i) a[i] = b[i];
}

// The length without leading zero digits; 0 for the value zero.
int BigNumDigits(const BigNumDigit* a, int digits) {
  int i = digits - 1;
  while (i >= 0 && a[i] == 0) --i;
  return i + 1;
}

int BigNumCmp(const BigNumDigit* a, const BigNumDigit* b, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  return 0;
}

// Returns 1 when c is larger than b, and a has then wrapped around. a may be b or c, as each digit
// is read before it is written.
BigNumDigit BigNumSub(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits) {
  uint64_t borrow = 0;
  for (int i = 0; i < digits; ++i) {
    uint64_t diff = static_cast<uint64_t>(b[i]) - c[i] - borrow;
    a[i] = static_cast<BigNumDigit>(diff);
    borrow = (diff >> 63) ? 1 : 0;
  }
  return static_cast<BigNumDigit>(borrow);
}

void BigNumMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits) {
  // The product is built aside so that a may be b or c; a needs room for 2 * digits.
  BigNumDigit t[2 * kBigNumMaxDigits];
  BigNumAssignZero(t, 2 * digits);
  int bDigits = BigNumDigits(b, digits);
  int cDigits = BigNumDigits(c, digits);
  for (int i = 0; i < bDigits; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < cDigits; ++j) {
      uint64_t sum = static_cast<uint64_t>(b[i]) * c[j] + t[i + j] + carry;
      t[i + j] = static_cast<BigNumDigit>(sum);
      carry = sum >> 32;
    }
    // Earlier rows have not reached this digit, so the carry is stored, not added.
    t[i + cDigits] = static_cast<BigNumDigit>(carry);
  }
  BigNumAssign(a, t, 2 * digits);
}

BigNumDigit BigNumLShift(BigNumDigit* a, const BigNumDigit* b, unsigned bits, int digits) {
  if (bits >= kDigitBits) return 0;
  // Handled apart because the carry below would shift by the full 32 bits, which is undefined in
  // C++.
  if (bits == 0) {
    BigNumAssign(a, b, digits);
    return 0;
  }
  BigNumDigit carry = 0;
  for (int i = 0; i < digits; ++i) {
    BigNumDigit bi = b[i];
    a[i] = (bi << bits) | carry;
    carry = bi >> (kDigitBits - bits);
  }
  // The bits pushed out at the top: 0x80000001 shifted by 4 leaves 0x00000010 and returns 8.
  return carry;
}

BigNumDigit BigNumRShift(BigNumDigit* a, const BigNumDigit* b, unsigned bits, int digits) {
  if (bits >= kDigitBits) return 0;
  if (bits == 0) {
    BigNumAssign(a, b, digits);
    return 0;
  }
  // Runs from the top digit down, since bits move into the next lower digit.
  BigNumDigit carry = 0;
  for (int i = digits - 1; i >= 0; --i) {
    BigNumDigit bi = b[i];
    a[i] = (bi >> bits) | carry;
    carry = bi << (kDigitBits - bits);
  }
  return carry;
}

void BigNumDiv(BigNumDigit* quotient, BigNumDigit* remainder, const BigNumDigit* c, int cDigits,
               const BigNumDigit* d, int dDigits) {
  // The outputs are cleared before c and d are read, so neither may share storage with them.
  // quotient may be null when only the remainder is wanted.
  if (quotient) BigNumAssignZero(quotient, cDigits);
  BigNumAssignZero(remainder, dDigits);
  int ddDigits = BigNumDigits(d, dDigits);
  if (ddDigits == 0) return;  // a zero divisor has no quotient

  // Normalise: shift so that the divisor's top digit has its top bit set.
  BigNumDigit cc[2 * kBigNumMaxDigits + 1];
  BigNumDigit dd[kBigNumMaxDigits];
  // A top digit of 0x00010000 has 17 significant bits and gives a shift of 15. Scaling both
  // numbers alike leaves the quotient unchanged; the remainder is shifted back at the end.
  unsigned shift = kDigitBits - DigitBits(d[ddDigits - 1]);
  BigNumAssignZero(cc, cDigits + 1);
  // The extra top digit takes the bits shifted out of c.
  cc[cDigits] = BigNumLShift(cc, c, shift, cDigits);
  BigNumLShift(dd, d, shift, ddDigits);
  BigNumDigit top = dd[ddDigits - 1];

  for (int i = cDigits - ddDigits; i >= 0; --i) {
    // Underestimate the quotient digit from the top two remainder digits.
    BigNumDigit ai;
    if (top == 0xFFFFFFFFu) {
      ai = cc[i + ddDigits];
    } else {
      uint64_t head = (static_cast<uint64_t>(cc[i + ddDigits]) << 32) | cc[i + ddDigits - 1];
      // Dividing by top + 1 keeps the estimate from being too large, so the subtraction below
      // cannot go negative. With top 0x80000000 and head 0x100000000 it gives 1 where the true
      // digit may be 2.
      ai = static_cast<BigNumDigit>(head / (static_cast<uint64_t>(top) + 1));
    }
    cc[i + ddDigits] -= SubDigitMult(&cc[i], &cc[i], ai, dd, ddDigits);
    // Correct the estimate.
    while (cc[i + ddDigits] || BigNumCmp(&cc[i], dd, ddDigits) >= 0) {
      // Each round takes the divisor off once more, until what is left is smaller than it.
      ++ai;
      cc[i + ddDigits] -= BigNumSub(&cc[i], &cc[i], dd, ddDigits);
    }
    if (quotient) quotient[i] = ai;
  }
  BigNumRShift(remainder, cc, shift, ddDigits);
}

void BigNumModMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, const BigNumDigit* d,
                   int dDigits) {
  // Holds the whole product before a is written, so a may be b or c. It must not be d, which
  // BigNumDiv reads after clearing the remainder.
  BigNumDigit t[2 * kBigNumMaxDigits];
  BigNumMult(t, b, c, dDigits);
  BigNumDiv(nullptr, a, t, 2 * dDigits, d, dDigits);
}

void BigNumModExp(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int cDigits,
                  const BigNumDigit* d, int dDigits) {
  // b, b^2 mod d, b^3 mod d for the 2-bit window.
  BigNumDigit powers[3][kBigNumMaxDigits] = {};
  BigNumAssign(powers[0], b, dDigits);
  BigNumModMult(powers[1], powers[0], b, d, dDigits);
  BigNumModMult(powers[2], powers[1], b, d, dDigits);

  BigNumDigit t[kBigNumMaxDigits];
  BigNumAssignZero(t, dDigits);
  t[0] = 1;

  // Without leading zero digits the top digit is nonzero, which lets the skipping loop below end.
  // A zero exponent leaves no digits, and the result stays 1.
  cDigits = BigNumDigits(c, cDigits);
  for (int i = cDigits - 1; i >= 0; --i) {
    BigNumDigit ci = c[i];
    unsigned ciBits = kDigitBits;
    if (i == cDigits - 1) {
      while ((ci >> 30) == 0) {
        ci <<= 2;
        ciBits -= 2;
      }
    }
    for (unsigned j = 0; j < ciBits; j += 2, ci <<= 2) {
      // Two squarings raise t to the fourth power, making room for two exponent bits. For exponent
      // 13 (binary 11 01) t becomes b^3, then b^12 * b = b^13.
      BigNumModMult(t, t, t, d, dDigits);
      BigNumModMult(t, t, t, d, dDigits);
      unsigned s = ci >> 30;
      if (s != 0) BigNumModMult(t, t, powers[s - 1], d, dDigits);
    }
  }
  BigNumAssign(a, t, dDigits);
}
