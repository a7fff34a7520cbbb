// Shared by the reader's tests: a temporary folder, the library held open
// for a test, a stream that is released whatever way the test ends, and
// whole-stream reads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "avifile.h"
#include "temp_dir.h"

namespace avitest {

using testsupport::Bytes;

using testsupport::TempDir;

class Library {
 public:
  Library() { AVIFileInit(); }
  ~Library() { AVIFileExit(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

class OpenStream {
 public:
  OpenStream(const std::filesystem::path& path, FOURCC type, LONG n = 0);
  ~OpenStream() {
    if (stream_) AVIStreamRelease(stream_);
  }
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

  HRESULT result() const { return result_; }
  PAVISTREAM get() const { return stream_; }
  AVISTREAMINFOA info() const;
  Bytes format() const;

 private:
  PAVISTREAM stream_ = nullptr;
  HRESULT result_;
};

// A file of `frames` 8×6 24-bit frames and 10 ms of 8 kHz 16-bit mono sound
// per frame.
testsupport::AviImage smallMovie(int frames, const testsupport::Layout& layout = {});

// Every sample of a stream whose chunks are its samples, one read each.
std::vector<Bytes> readAllChunks(PAVISTREAM stream);
// All of a fixed-size stream's bytes, read `samplesPerRead` at a time.
Bytes readAllBytes(PAVISTREAM stream, LONG samplesPerRead);
Bytes concatenate(const std::vector<Bytes>& pieces);

}  // namespace avitest
