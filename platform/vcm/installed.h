// The table of installed decompressors, in the order ICLocate asks them.
#pragma once

#include <span>

#include "platform/vcm/codec_driver.h"

namespace platform::vcm {

std::span<const CodecDriver* const> installedDecompressors();

}  // namespace platform::vcm
