#ifndef ENGINE_MEDIA_FAAC_API_H_
#define ENGINE_MEDIA_FAAC_API_H_

// The AAC encoder interface the sound path is written against. By default it
// is the program's own layer over fdk-aac (faac_compat.h); configured with
// VZ_WITH_FAAC the real libfaac and its header are used instead.
#if defined(VZ_WITH_FAAC) && VZ_WITH_FAAC
#include <faac.h>
#else
#include "engine/media/faac_compat.h"
#endif

#endif  // ENGINE_MEDIA_FAAC_API_H_
