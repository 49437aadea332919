#ifndef ENGINE_MEDIA_AAC_DECODER_H_
#define ENGINE_MEDIA_AAC_DECODER_H_

#include <aacdecoder_lib.h>

#include <atomic>
#include <cstdint>

// Input bytes the decoder left unread at its last fill (process-wide).
extern std::atomic<uint32_t> g_aacBytesLeft;

// The receiver's microphone stream: AAC in ADTS frames, decoded by fdk-aac
// (one layer) into 16-bit PCM, one frame per call.
//
// Threads: one caller at a time (the receiver's or the dongle's reader).
class AacDecoder {
 public:
  // Room of the caller's PCM buffer, in samples.
  static constexpr int kPcmSamples = 2048;

  AacDecoder();  // opens the decoder; a failure is logged and kept
  ~AacDecoder();
  AacDecoder(const AacDecoder&) = delete;
  AacDecoder& operator=(const AacDecoder&) = delete;

  bool IsOpen() const { return mHandle != nullptr; }
  // Decodes one unit into pcm (room for kPcmSamples, channels interleaved);
  // the stream's information for the frame, or null when nothing decoded.
  const CStreamInfo* Decode(const uint8_t* data, int32_t length, int16_t* pcm);

 private:
  AAC_DECODER_INSTANCE* mHandle = nullptr;
};

#endif  // ENGINE_MEDIA_AAC_DECODER_H_
