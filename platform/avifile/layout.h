// What the headers of an AVI file say, and where its movie data and indexes
// lie. Streams are numbered in the order of their strl lists, the number
// their chunk ids carry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/avifile/file_source.h"
#include "platform/avifile/riff.h"

namespace platform::avifile {

// The strh chunk, field by field.
struct StreamHeader {
  FOURCC type = 0;
  FOURCC handler = 0;
  DWORD flags = 0;
  WORD priority = 0;
  WORD language = 0;
  DWORD initialFrames = 0;
  DWORD scale = 0;
  DWORD rate = 0;
  DWORD start = 0;
  DWORD length = 0;
  DWORD suggestedBufferSize = 0;
  DWORD quality = 0;
  DWORD sampleSize = 0;
  RECT frame{};
};

struct StreamDescription {
  std::optional<StreamHeader> header;  // none when strh is missing
  std::vector<std::byte> format;       // the strf chunk's data
  std::string name;                    // from strn
  std::optional<Chunk> openDmlIndex;   // the indx chunk
};

struct FileLayout {
  std::vector<StreamDescription> streams;
  std::vector<Chunk> movieLists;  // the first RIFF's movi, then each AVIX part's
  std::optional<Chunk> idx1;      // of the first RIFF
};

// Reads the headers; throws AviError.
FileLayout readLayout(const FileSource& file);

}  // namespace platform::avifile
