// Multi-precision unsigned integers for the RSA public-key operation: arrays
// of 32-bit digits, least significant first, at most kBigNumMaxDigits long.
// Only fixed-size stack arrays are used; nothing is allocated.
#pragma once

#include <cstdint>

constexpr int kBigNumMaxDigits = 65;  // any 2048-bit number plus a guard digit

using BigNumDigit = uint32_t;

// Big-endian bytes -> digits; at most |digits| digits filled, the rest zeroed.
void BigNumDecode(BigNumDigit* a, int digits, const uint8_t* bytes, int byteCount);
// Digits -> |byteCount| big-endian bytes, zero-filled at the top; digits that
// do not fit are dropped.
void BigNumEncode(uint8_t* bytes, int byteCount, const BigNumDigit* a, int digits);

void BigNumAssignZero(BigNumDigit* a, int digits);
void BigNumAssign(BigNumDigit* a, const BigNumDigit* b, int digits);
// Number of significant digits (0 for zero).
int BigNumDigits(const BigNumDigit* a, int digits);
// -1, 0 or 1.
int BigNumCmp(const BigNumDigit* a, const BigNumDigit* b, int digits);

// a = b - c; returns the final borrow.
BigNumDigit BigNumSub(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits);
// a (2 * digits long) = b * c.
void BigNumMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int digits);
// a = b << bits (bits below 32); returns the bits shifted out.
BigNumDigit BigNumLShift(BigNumDigit* a, const BigNumDigit* b, unsigned bits, int digits);
// a = b >> bits (bits below 32); returns the bits shifted out.
BigNumDigit BigNumRShift(BigNumDigit* a, const BigNumDigit* b, unsigned bits, int digits);
// quotient (may be null, cDigits long) and remainder (dDigits long) of c / d.
// cDigits <= 2 * kBigNumMaxDigits, dDigits <= kBigNumMaxDigits. A zero
// divisor leaves both outputs zero.
void BigNumDiv(BigNumDigit* quotient, BigNumDigit* remainder, const BigNumDigit* c, int cDigits,
               const BigNumDigit* d, int dDigits);
// a = b * c mod d.
void BigNumModMult(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, const BigNumDigit* d,
                   int dDigits);
// a = b ^ c mod d, with b < d.
void BigNumModExp(BigNumDigit* a, const BigNumDigit* b, const BigNumDigit* c, int cDigits,
                  const BigNumDigit* d, int dDigits);
