// Which buffer descriptions the mixer plays.
#pragma once

#include <cstddef>

#include "dsound.h"
#include "platform/dsound/audio_driver.h"

namespace platform::dsound {

inline constexpr std::size_t kMinBufferBytes = 4;
inline constexpr std::size_t kMaxBufferBytes = std::size_t(256) << 20;

// DS_OK with the buffer's format, or the error code for the description.
HRESULT checkBufferDescription(const DSBUFFERDESC& description, PcmFormat& format);

}  // namespace platform::dsound
