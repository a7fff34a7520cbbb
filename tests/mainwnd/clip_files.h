// Small files for the main window's tests: 64 x 48 frames of one colour
// each, at 25 frames a second, with or without a sound track.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bitmap.h"

namespace mainwnd_test {

inline constexpr std::uint32_t kFrameColour[] = {0x00C08040, 0x00205090};

struct ClipContents {
  std::vector<std::uint32_t> frameColours{std::begin(kFrameColour), std::end(kFrameColour)};
  // Another than BI_RGB is a format no installed decompressor knows.
  DWORD compression = BI_RGB;
  bool video = true;
  enum class Sound { none, pcm, compressed } sound = Sound::none;
};

void writeClip(const std::filesystem::path& path, const ClipContents& contents = {});

}  // namespace mainwnd_test
