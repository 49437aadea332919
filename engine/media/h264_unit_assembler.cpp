/*
 * Groups stream pieces into units by their length and by the NAL type behind a leading start code.
 * Accept drops everything until an SPS or PPS has been seen, then either parks a piece through
 * Hold or emits the parked bytes followed by the piece. StartsDecoding is independent of that
 * state and scans a finished unit for a place where decoding can begin.
 */
#include "engine/media/h264_unit_assembler.h"

#include "base/log.h"

namespace {

constexpr int kNalIdr = 5;
constexpr int kNalSei = 6;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

}  // namespace

int H264UnitAssembler::NalType(const uint8_t* piece, int length) {
  if (!piece) return -1;
  // Five bytes are needed to reach the header after the four-byte code. Example: 00 00 00 01 67
  // gives 0x67 & 0x1F = 7, an SPS.
  if (length >= 5 && piece[0] == 0 && piece[1] == 0 && piece[2] == 0 && piece[3] == 1) {
    return piece[4] & 0x1F;
  }
  if (length >= 4 && piece[0] == 0 && piece[1] == 0 && piece[2] == 1) return piece[3] & 0x1F;
  return -1;
}

bool H264UnitAssembler::StartsDecoding(const uint8_t* unit, size_t length) {
  if (!unit) return false;
  // Written as i + 3 < length because length - 3 would wrap for short units. A four-byte start
  // code is found too, one byte later, at its last three bytes.
  for (size_t i = 0; i + 3 < length; ++i) {
    if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1) continue;
    const int type = unit[i + 3] & 0x1F;
    if (type == kNalIdr || type == kNalSps) return true;
    // With the loop's ++i this moves on to the header byte just read.
    i += 2;
  }
  return false;
}

void H264UnitAssembler::Hold(const uint8_t* piece, int length) {
  // The capacity is 32 pieces of 65536 bytes; a 33rd clears them and becomes the first held piece
  // itself.
  if (mHeld.size() + static_cast<size_t>(length) > kHoldCapacity) {
    // The unit these bytes belong to is lost either way; start afresh.
    LogPrintf("func:%s,line:%d,%d held bytes dropped: a piece of %d bytes would overflow them\n",
              __FUNCTION__, __LINE__, static_cast<int>(mHeld.size()), length);
    mHeld.clear();
  }
  if (static_cast<size_t>(length) > kHoldCapacity) return;
  // The whole block is reserved once; clear() keeps it, so later units are held without
  // reallocating. DropHeld gives it back.
  if (mHeld.capacity() == 0) mHeld.reserve(kHoldCapacity);
  mHeld.insert(mHeld.end(), piece, piece + length);
}

void H264UnitAssembler::DropHeld() { std::vector<uint8_t>().swap(mHeld); }

H264UnitAssembler::Result H264UnitAssembler::Accept(const uint8_t* piece, int length,
                                                    std::vector<uint8_t>* unit) {
  if (!piece || length <= 0 || !unit) {
    LogPrintf("func:%s,line:%d,empty reverse-stream piece ignored\n", __FUNCTION__, __LINE__);
    return Result::kDropped;
  }
  const int type = NalType(piece, length);
  if (type == kNalSps || type == kNalPps) mSeen = true;
  if (!mSeen.load()) {
    LogPrintf("func:%s,line:%d,no SPS and PPS received yet: piece of %d bytes dropped\n",
              __FUNCTION__, __LINE__, length);
    return Result::kDropped;
  }
  // Only the first NAL of the piece is looked at, so a longer piece that begins with an SPS passes
  // on as a complete unit, unless it has one of the partial lengths.
  if (length <= kSmallUnitMax && (type == kNalSei || type == kNalSps || type == kNalPps)) {
    Hold(piece, length);
    return Result::kHeld;
  }
  // Length alone decides, since a continuation has no start code and its type is usually -1.
  // Pieces of 65536, 65536 and 1000 bytes come out as one unit of 132072.
  if (length == kPartialPieceA || length == kPartialPieceB) {
    Hold(piece, length);
    return Result::kHeld;
  }
  unit->clear();
  unit->reserve(mHeld.size() + static_cast<size_t>(length));
  unit->insert(unit->end(), mHeld.begin(), mHeld.end());
  unit->insert(unit->end(), piece, piece + length);
  // Cleared last: if the allocation above throws, the held bytes are still there for the caller to
  // drop.
  mHeld.clear();
  return Result::kComplete;
}
