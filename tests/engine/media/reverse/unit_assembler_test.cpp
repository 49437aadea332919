/*
 * Feeds hand-made H.264 pieces to H264UnitAssembler and checks whether each is dropped, held back
 * or completes a unit, and which bytes that unit then has. Piece builds most of the input; the
 * table-driven test runs whole sequences of pieces, and the single tests cover byte order, short
 * input, the buffer limit and the parameter-set flag. An assembler remembers held bytes and
 * whether parameter sets were seen, so the order of the Accept calls within a test matters, while
 * no state passes from one test to another.
 */
#include "engine/media/h264_unit_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using Result = H264UnitAssembler::Result;
using Bytes = std::vector<uint8_t>;

// A piece of `length` bytes: four-byte start code, NAL header, then bytes
// numbered by `fill` so the order in a joined unit can be checked.
Bytes Piece(uint8_t header, int length, uint8_t fill = 0xAB) {
  // The fill goes in first and the head over it, so a piece shorter than five bytes is just a
  // truncated head and nothing is written past its end.
  Bytes p(static_cast<size_t>(length), fill);
  const uint8_t head[5] = {0, 0, 0, 1, header};
  for (int i = 0; i < 5 && i < length; ++i) p[static_cast<size_t>(i)] = head[i];
  return p;
}

// One Accept call and its expected outcome. It depends on the steps before it, since all steps of
// a case go to the same assembler.
struct Step {
  uint8_t header;  // NAL header byte after the start code
  int length;
  Result want;
  // Counts the held bytes as well as the completing piece: 20 + 8 + 30000 = 30028 for an SPS, a
  // PPS and an IDR.
  size_t unitBytes;  // for kComplete
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Length matters as much as NAL type here: a 200-byte SEI is held but one of 201 completes a unit,
// and a 1000-byte slice completes what two held slices of 65536 bytes began (2 x 65536 + 1000 =
// 132072).
const Case kCases[] = {
    {"IdrBeforeParameterSetsIsDropped",
     {{0x65, 30000, Result::kDropped, 0}, {0x41, 500, Result::kDropped, 0}}},
    {"SpsPpsIdrFormOneUnit",
     {{0x67, 20, Result::kHeld, 0}, {0x68, 8, Result::kHeld, 0},
      {0x65, 30000, Result::kComplete, 30028}}},
    {"TwoPartialChunksAndTheRest",
     {{0x67, 20, Result::kHeld, 0}, {0x68, 8, Result::kHeld, 0},
      {0x65, 30000, Result::kComplete, 30028},
      {0x41, 65536, Result::kHeld, 0}, {0x41, 65536, Result::kHeld, 0},
      {0x41, 1000, Result::kComplete, 132072}}},
    {"LargePieceAndTheRest",
     {{0x67, 20, Result::kHeld, 0}, {0x65, 131048, Result::kHeld, 0},
      {0x65, 500, Result::kComplete, 131568}}},
    {"SmallSeiIsHeldLargeSeiIsAUnit",
     {{0x67, 20, Result::kHeld, 0}, {0x06, 200, Result::kHeld, 0},
      {0x06, 201, Result::kComplete, 421}}},
    {"SmallSliceIsAUnitOfItsOwn",
     {{0x68, 8, Result::kHeld, 0}, {0x41, 100, Result::kComplete, 108},
      {0x41, 150, Result::kComplete, 150}}},
    // Parameter sets with another nal_ref_idc than 3 start the stream too.
    {"SpsOfAnyReferenceIndicator",
     {{0x27, 20, Result::kHeld, 0}, {0x28, 8, Result::kHeld, 0},
      {0x25, 900, Result::kComplete, 928}}},
    {"LargeSpsCompletesAUnit", {{0x67, 300, Result::kComplete, 300}}},
};

class AssemblerCases : public ::testing::TestWithParam<Case> {};

TEST_P(AssemblerCases, GivesTheUnitsOfTheTable) {
  H264UnitAssembler assembler;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    // The increment happens here, so the piece of step 0 is filled with 1. Neighbouring steps thus
    // differ in their fill, and the tail comparison below can tell their bytes apart.
    SCOPED_TRACE("step " + std::to_string(index++));
    const Bytes piece = Piece(step.header, step.length, static_cast<uint8_t>(index));
    Bytes unit;
    // Asserted rather than expected: after one wrong result the assembler's state no longer
    // matches the table, and later steps would only add noise.
    ASSERT_EQ(step.want, assembler.Accept(piece.data(), step.length, &unit));
    if (step.want == Result::kComplete) {
      ASSERT_EQ(step.unitBytes, unit.size());
      // The piece that completed the unit comes last, whole.
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), unit.end() - step.length));
      // A completed unit leaves nothing behind, otherwise the 150-byte slice that follows the
      // 108-byte unit in the table would come out as 258 bytes.
      EXPECT_EQ(0u, assembler.Held());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, AssemblerCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // This becomes part of the test's name, so case names must be unique
                           // and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST(H264UnitAssembler, HeldBytesComeFirstInArrivalOrder) {
  H264UnitAssembler assembler;
  const Bytes sps = Piece(0x67, 20, 1);
  const Bytes pps = Piece(0x68, 8, 2);
  const Bytes idr = Piece(0x65, 1000, 3);
  Bytes unit;
  assembler.Accept(sps.data(), 20, &unit);
  assembler.Accept(pps.data(), 8, &unit);
  ASSERT_EQ(Result::kComplete, assembler.Accept(idr.data(), 1000, &unit));
  Bytes want = sps;
  want.insert(want.end(), pps.begin(), pps.end());
  want.insert(want.end(), idr.begin(), idr.end());
  EXPECT_EQ(want, unit);
}

TEST(H264UnitAssembler, ThreeByteStartCodesAreRead) {
  // The header sits at index 3 here, not 4. Its low five bits are the type: 0x67 & 0x1F = 7 and
  // 0x65 & 0x1F = 5.
  const uint8_t sps[] = {0, 0, 1, 0x67, 0x42, 0, 0x1e};
  const uint8_t idr[] = {0, 0, 1, 0x65, 0x88};
  EXPECT_EQ(7, H264UnitAssembler::NalType(sps, sizeof(sps)));
  EXPECT_EQ(5, H264UnitAssembler::NalType(idr, sizeof(idr)));
  H264UnitAssembler assembler;
  Bytes unit;
  EXPECT_EQ(Result::kHeld, assembler.Accept(sps, sizeof(sps), &unit));
  EXPECT_TRUE(assembler.ParameterSetsSeen());
}

TEST(H264UnitAssembler, ShortAndEmptyPiecesNeverReadPastTheirEnd) {
  test::LogCapture log;
  H264UnitAssembler assembler;
  Bytes unit;
  // Before any parameter set: dropped; a header byte is never read from
  // beyond the piece (the buffers are exactly as long as stated).
  for (int length = 1; length <= 4; ++length) {
    Bytes piece(static_cast<size_t>(length), 0);
    if (length == 4) piece = {0, 0, 0, 1};
    EXPECT_EQ(Result::kDropped, assembler.Accept(piece.data(), length, &unit));
    EXPECT_EQ(-1, H264UnitAssembler::NalType(piece.data(), length));
  }
  // A null pointer is dropped even though the stated length is positive; the two calls below pair
  // a valid pointer with a zero and a negative length.
  EXPECT_EQ(Result::kDropped, assembler.Accept(nullptr, 10, &unit));
  const uint8_t one = 0;
  EXPECT_EQ(Result::kDropped, assembler.Accept(&one, 0, &unit));
  EXPECT_EQ(Result::kDropped, assembler.Accept(&one, -5, &unit));
  EXPECT_TRUE(log.Contains("no SPS and PPS received yet"));
  EXPECT_TRUE(log.Contains("empty reverse-stream piece ignored"));
  // After one: a short piece is a (broken) unit of its own, passed on.
  const Bytes sps = Piece(0x67, 20);
  assembler.Accept(sps.data(), 20, &unit);
  const uint8_t tiny[2] = {0, 0};
  EXPECT_EQ(Result::kComplete, assembler.Accept(tiny, 2, &unit));
  EXPECT_EQ(22u, unit.size());
}

TEST(H264UnitAssembler, HeldBytesNeverOverflowTheBuffer) {
  test::LogCapture log;
  H264UnitAssembler assembler;
  Bytes unit;
  const Bytes sps = Piece(0x67, 20);
  assembler.Accept(sps.data(), 20, &unit);
  // With the SPS, 32 chunks would need 20 + 32 x 65536 = 2097172 bytes, 20 more than 2 MB; without
  // it they would fit exactly.
  const Bytes chunk = Piece(0x41, 65536);
  // 2 MB holds 31 chunks beside the SPS; the 32nd would overflow it.
  for (int i = 0; i < 31; ++i) {
    ASSERT_EQ(Result::kHeld, assembler.Accept(chunk.data(), 65536, &unit));
  }
  EXPECT_EQ(20u + 31u * 65536u, assembler.Held());
  EXPECT_FALSE(log.Contains("held bytes dropped"));
  // On overflow the older bytes go, SPS included, and the new chunk is kept, so the result is
  // still kHeld and exactly one chunk remains.
  ASSERT_EQ(Result::kHeld, assembler.Accept(chunk.data(), 65536, &unit));
  EXPECT_EQ(65536u, assembler.Held());
  EXPECT_LE(assembler.Held(), H264UnitAssembler::kHoldCapacity);
  EXPECT_TRUE(log.Contains("held bytes dropped"));
  // The first 100 bytes of the chunk finish the unit: 65536 + 100 = 65636. It is not dropped, so
  // losing the held SPS bytes did not clear the parameter-sets-seen flag.
  ASSERT_EQ(Result::kComplete, assembler.Accept(chunk.data(), 100, &unit));
  EXPECT_EQ(65636u, unit.size());
}

TEST(H264UnitAssembler, ClearingTheSeenFlagDropsUntilTheNextParameterSet) {
  H264UnitAssembler assembler;
  Bytes unit;
  const Bytes sps = Piece(0x67, 20);
  const Bytes idr = Piece(0x65, 1000);
  assembler.Accept(sps.data(), 20, &unit);
  ASSERT_EQ(Result::kComplete, assembler.Accept(idr.data(), 1000, &unit));
  // The same IDR that completed a unit just before is now refused, until the SPS is given again.
  assembler.ClearParameterSetsSeen();
  EXPECT_EQ(Result::kDropped, assembler.Accept(idr.data(), 1000, &unit));
  EXPECT_EQ(Result::kHeld, assembler.Accept(sps.data(), 20, &unit));
  EXPECT_EQ(Result::kComplete, assembler.Accept(idr.data(), 1000, &unit));
}

TEST(H264UnitAssembler, KeyUnitsAreRecognised) {
  // Shaped like a joined unit, with the SPS in front, so the first header is type 7 and the IDR
  // comes behind it.
  Bytes withIdr = Piece(0x67, 20);
  const Bytes idr = Piece(0x65, 50);
  withIdr.insert(withIdr.end(), idr.begin(), idr.end());
  EXPECT_TRUE(H264UnitAssembler::StartsDecoding(withIdr.data(), withIdr.size()));
  const Bytes p = Piece(0x41, 500);
  EXPECT_FALSE(H264UnitAssembler::StartsDecoding(p.data(), p.size()));
  EXPECT_FALSE(H264UnitAssembler::StartsDecoding(nullptr, 10));
  // A start code with no header byte after it must give false, not a read beyond the array.
  const uint8_t cut[] = {0, 0, 1};
  EXPECT_FALSE(H264UnitAssembler::StartsDecoding(cut, sizeof(cut)));
}

}  // namespace
