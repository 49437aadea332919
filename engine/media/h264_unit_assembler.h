#ifndef ENGINE_MEDIA_H264_UNIT_ASSEMBLER_H_
#define ENGINE_MEDIA_H264_UNIT_ASSEMBLER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Turns the pieces of the receiver's reverse stream into whole access units.
// The receiver sends parameter sets and SEI as small pieces of their own and
// cuts large units into pieces of exactly 65536 or 131048 bytes; those are
// held until the piece that completes the unit arrives. Pieces before the
// first SPS or PPS cannot be decoded and are dropped.
//
// Threading: Accept on the dispatcher thread only; ClearParameterSetsSeen and
// ParameterSetsSeen from any thread.
class H264UnitAssembler {
 public:
  // Bytes held at most while waiting for the completing piece.
  static constexpr size_t kHoldCapacity = 2097152;
  // Pieces of these lengths are parts of a larger unit.
  static constexpr int kPartialPieceA = 65536;
  static constexpr int kPartialPieceB = 131048;
  // Parameter sets and SEI up to this length are held for the next unit.
  static constexpr int kSmallUnitMax = 200;

  enum class Result {
    kDropped,   // nothing to do with it (logged)
    kHeld,      // kept for the next unit
    kComplete,  // *unit holds the held bytes followed by the piece
  };

  Result Accept(const uint8_t* piece, int length, std::vector<uint8_t>* unit);

  bool ParameterSetsSeen() const { return mSeen.load(); }
  void ClearParameterSetsSeen() { mSeen = false; }
  size_t Held() const { return mHeld.size(); }
  // Forgets the held bytes and their block (the unit they began is lost).
  void DropHeld();

  // NAL unit type (low five bits of the header byte) after a three- or
  // four-byte start code; -1 when the piece does not start with one.
  static int NalType(const uint8_t* piece, int length);
  // Whether a unit holds an IDR slice or an SPS (decoding can start there).
  static bool StartsDecoding(const uint8_t* unit, size_t length);

 private:
  void Hold(const uint8_t* piece, int length);

  std::atomic<bool> mSeen{false};
  std::vector<uint8_t> mHeld;
};

#endif  // ENGINE_MEDIA_H264_UNIT_ASSEMBLER_H_
