// Writes the fuzz targets' seed corpora into a folder, made afresh each time
// from the AVI writer's files and ffmpeg's:
//   <folder>/avi/  whole files, for fuzz_avifile and fuzz_player
//   <folder>/vcm/  each file's video format and first frames, for fuzz_vcm,
//                  once into each output format
// Run: fuzz_seeds <folder>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "base_files.h"
#include "tests/platform/vcm/vcm_fixtures.h"
#include "tools/fuzz/vcm/vcm_fuzz_input.h"

namespace {

constexpr std::size_t kSeedFrames = 4;
constexpr int kOutputKinds = 6;

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  testsupport::Bytes out(bytes.size());
  std::memcpy(out.data(), bytes.data(), bytes.size());
  hostile::writeFile(path, out);
}

void writeVcmSeeds(const std::filesystem::path& folder, const hostile::NamedFile& file,
                   const testsupport::TempDir& scratch) {
  const auto avi = scratch.file(file.name + ".avi");
  hostile::writeFile(avi, file.bytes);
  const vcmtest::VideoStream video = vcmtest::readVideoStream(avi);
  const std::vector<testsupport::Bytes> frames(
      video.frames.begin(), video.frames.begin() + std::ptrdiff_t(std::min(kSeedFrames, video.frames.size())));
  for (int kind = 0; kind < kOutputKinds; ++kind)
    writeBytes(folder / (file.name + "." + std::to_string(kind)),
               fuzzvcm::encode(std::uint8_t(kind), video.handler, video.format, frames));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "avi");
    std::filesystem::create_directories(folder / "vcm");
    const testsupport::TempDir scratch;
    const std::vector<hostile::NamedFile> files = hostile::baseFiles(scratch);
    for (const hostile::NamedFile& file : files) {
      hostile::writeFile(folder / "avi" / (file.name + ".avi"), file.bytes);
      writeVcmSeeds(folder / "vcm", file, scratch);
    }
    std::printf("%zu seed files, %zu decompressor seeds in %s\n", files.size(), files.size() * kOutputKinds,
                folder.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
