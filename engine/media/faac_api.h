#ifndef ENGINE_MEDIA_FAAC_API_H_
#define ENGINE_MEDIA_FAAC_API_H_

// The AAC encoder interface the sound path is written against: the program's
// own layer with FAAC's interface over libavcodec (faac_compat.h).
#include "engine/media/faac_compat.h"

#endif  // ENGINE_MEDIA_FAAC_API_H_
