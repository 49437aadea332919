#ifndef ENGINE_MEDIA_AAC_DECODER_H_
#define ENGINE_MEDIA_AAC_DECODER_H_

#include <atomic>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Input bytes the decoder left unread at its last fill (process-wide).
extern std::atomic<uint32_t> g_aacBytesLeft;

// What one decoded frame holds.
struct AacStreamInfo {
  int sampleRate = 0;
  int numChannels = 0;
  int frameSize = 0;  // samples per channel
};

// The receiver's microphone stream: AAC in ADTS frames, decoded by
// libavcodec into 16-bit PCM, one frame per call.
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

  bool IsOpen() const { return mCodec != nullptr; }
  // Decodes one unit into pcm (room for kPcmSamples, channels interleaved);
  // the stream's information for the frame, or null when nothing decoded.
  const AacStreamInfo* Decode(const uint8_t* data, int32_t length, int16_t* pcm);

 private:
  AVCodecContext* mCodec = nullptr;
  AVPacket* mPacket = nullptr;
  AVFrame* mFrame = nullptr;
  AacStreamInfo mInfo;
};

#endif  // ENGINE_MEDIA_AAC_DECODER_H_
