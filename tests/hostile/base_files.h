// The well-formed files that malformed ones are made from: the AVI writer's
// layouts (idx1, OpenDML with an AVIX part, no index, rec lists, JUNK) and
// pixel formats, and ffmpeg's files in every codec the decompressor tests
// decode, most of them with a PCM sound track, some with an MP3, AC-3,
// ADPCM or AAC one. All are small and short.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "tests/support/temp_dir.h"

namespace hostile {

using testsupport::Bytes;

struct NamedFile {
  std::string name;  // a file name without its extension
  Bytes bytes;
};

// Files of the AVI writer, made in memory.
std::vector<NamedFile> writerFiles();
// Files of ffmpeg, made in `scratch`; codecs that this ffmpeg cannot encode
// are left out.
std::vector<NamedFile> ffmpegFiles(const testsupport::TempDir& scratch);
// Both of the above.
std::vector<NamedFile> baseFiles(const testsupport::TempDir& scratch);

void writeFile(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace hostile
