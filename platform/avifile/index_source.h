// Which index a stream's chunk positions were taken from.
#pragma once

namespace platform::avifile {

enum class IndexSource {
  openDml,    // the stream's OpenDML index
  idx1,       // the idx1 index of the first RIFF
  movieScan,  // no usable index: found by a scan of the movie lists
};

}  // namespace platform::avifile
