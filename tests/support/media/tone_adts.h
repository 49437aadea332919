// ADTS frames of a tone from the sender's own AAC layer: the receiver's
// microphone stream as the room-device tests feed it.
#ifndef TESTS_SUPPORT_MEDIA_TONE_ADTS_H_
#define TESTS_SUPPORT_MEDIA_TONE_ADTS_H_

#include <cstdint>
#include <vector>

namespace test {

// ADTS frames of a tone (left leftHz, right rightHz; mono uses leftHz),
// one frame per unit. Empty when it fails.
std::vector<std::vector<uint8_t>> EncodeToneAdts(int sampleRate, int channels, double leftHz,
                                                 double rightHz, int frames);

}  // namespace test

#endif  // TESTS_SUPPORT_MEDIA_TONE_ADTS_H_
