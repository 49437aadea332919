// Test-side reading of H.264 Annex B streams: NAL units and the picture size
// in a sequence parameter set, written here so the checks do not lean on the
// encoder under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NalUnit {
  int type = 0;
  const uint8_t* data = nullptr;  // header byte first
  size_t size = 0;
};

// Units between 00 00 01 / 00 00 00 01 start codes.
inline std::vector<NalUnit> SplitAnnexB(const uint8_t* p, size_t n) {
  std::vector<NalUnit> units;
  size_t i = 0;
  size_t start = SIZE_MAX;
  auto close = [&](size_t end) {
    if (start == SIZE_MAX || end <= start) return;
    while (end > start && p[end - 1] == 0) --end;  // trailing zero bytes
    if (end > start) units.push_back({p[start] & 0x1F, p + start, end - start});
  };
  while (i + 3 <= n) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
      close(i);
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  close(n);
  return units;
}

inline std::vector<int> NalTypes(const uint8_t* p, size_t n) {
  std::vector<int> types;
  for (const NalUnit& u : SplitAnnexB(p, n)) types.push_back(u.type);
  return types;
}

// Exp-Golomb reader over a NAL payload with emulation-prevention bytes taken out.
class RbspReader {
 public:
  RbspReader(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (i >= 2 && p[i] == 3 && p[i - 1] == 0 && p[i - 2] == 0) continue;
      mBytes.push_back(p[i]);
    }
  }
  uint32_t Bit() {
    if (mPos / 8 >= mBytes.size()) {
      mOverrun = true;
      return 0;
    }
    const uint32_t b = (mBytes[mPos / 8] >> (7 - mPos % 8)) & 1;
    ++mPos;
    return b;
  }
  uint32_t Bits(int count) {
    uint32_t v = 0;
    while (count-- > 0) v = (v << 1) | Bit();
    return v;
  }
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0 && !mOverrun && zeros < 32) ++zeros;
    return ((1u << zeros) - 1) + Bits(zeros);
  }
  int32_t Se() {
    const uint32_t k = Ue();
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  bool overrun() const { return mOverrun; }

 private:
  std::vector<uint8_t> mBytes;
  size_t mPos = 0;
  bool mOverrun = false;
};

struct SpsInfo {
  int profileIdc = 0;
  int width = 0;
  int height = 0;
  bool ok = false;
};

// Profiles without the chroma-format extension (baseline, main, extended).
inline SpsInfo ParseSps(const NalUnit& sps) {
  SpsInfo info;
  if (sps.type != 7 || sps.size < 4) return info;
  RbspReader r(sps.data + 1, sps.size - 1);
  info.profileIdc = static_cast<int>(r.Bits(8));
  r.Bits(8);  // constraint flags
  r.Bits(8);  // level
  r.Ue();     // sps id
  if (info.profileIdc >= 100) return info;  // not read here
  r.Ue();     // log2_max_frame_num_minus4
  const uint32_t pocType = r.Ue();
  if (pocType == 0) {
    r.Ue();
  } else if (pocType == 1) {
    r.Bit();
    r.Se();
    r.Se();
    const uint32_t cycle = r.Ue();
    for (uint32_t i = 0; i < cycle; ++i) r.Se();
  }
  r.Ue();  // max_num_ref_frames
  r.Bit();  // gaps allowed
  const uint32_t widthMbs = r.Ue() + 1;
  const uint32_t heightUnits = r.Ue() + 1;
  const uint32_t frameMbsOnly = r.Bit();
  if (!frameMbsOnly) r.Bit();
  r.Bit();  // direct_8x8_inference
  uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  if (r.Bit()) {
    cropLeft = r.Ue();
    cropRight = r.Ue();
    cropTop = r.Ue();
    cropBottom = r.Ue();
  }
  const uint32_t frameUnits = 2 - frameMbsOnly;
  info.width = static_cast<int>(widthMbs * 16 - 2 * (cropLeft + cropRight));
  info.height = static_cast<int>(heightUnits * 16 * frameUnits -
                                 2 * frameUnits * (cropTop + cropBottom));
  info.ok = !r.overrun();
  return info;
}
