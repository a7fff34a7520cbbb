// Every layout the writer makes reads back as written: each index kind, rec
// lists, JUNK, odd sizes, zero-length frames, palette changes, several RIFF
// parts; and files whose index is broken or whose data end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "avifile_fixtures.h"
#include "platform/avifile/file_report.h"

namespace {

using avitest::Bytes;
using avitest::Library;
using avitest::OpenStream;
using avitest::TempDir;
using namespace testsupport;

// Three streams: compressed video of odd and zero sizes, 8-bit mono sound
// in odd-sized chunks, and uncompressed video with palette changes.
struct Movie {
  // What readers must return for the first video stream, one element a frame, empty ones included.
  std::vector<Bytes> compressed;
  Bytes sound;
  std::vector<Bytes> pictures;
  // Kept with the expected data so that a test can build several layouts from the same chunks.
  AviWriter writer;

  // The streams are added as video, sound, video, and that order fixes their numbers in the file:
  // the tests below look for the first one under the chunk id 00dc. Each chunk goes both to the
  // writer and to the expected data, apart from the palette changes.
  explicit Movie(int frames) {
    const BITMAPINFOHEADER mjpg = bitmapHeader(16, 16, 24, mmioFOURCC('M', 'J', 'P', 'G'));
    const int v0 = writer.addStream(videoStream(mjpg));
    const WAVEFORMATEX pcm = pcmFormat(1, 8000, 8);
    const int s = writer.addStream(soundStream(pcm));
    const BITMAPINFOHEADER picture = bitmapHeader(3, 2, 8);
    // An 8-bit picture has a colour table of 256 entries of four bytes, hence 1024.
    const int v1 = writer.addStream(videoStream(picture, {}, Bytes(1024)));
    for (int i = 0; i < frames; ++i) {
      // Frames 3, 8, 13 and so on are empty; the others have 41, 47, 53 bytes and so on, always
      // odd, so each needs a RIFF pad byte that must not show up in the frame.
      compressed.push_back(patternBytes(i % 5 == 3 ? 0 : std::size_t(41 + 6 * i), i));
      writer.addChunk(v0, compressed.back());
      // Pieces of 33 to 36 samples, one byte each, so padded and unpadded sound chunks both occur.
      const Bytes piece = pcmSound(pcm, std::size_t(33 + i % 4), 100 + i);
      sound.insert(sound.end(), piece.begin(), piece.end());
      writer.addChunk(s, piece);
      // Palette changes come before pictures 1, 4, 7 and so on. They are not added to pictures, so
      // a reader that counted one as a frame would fail the comparison. Their 8 bytes are also the
      // size of a 3 x 2 picture with rows padded to four, so size alone does not tell them apart.
      if (i % 3 == 1) writer.addChunk(v1, patternBytes(8, 200 + i), "pc");
      pictures.push_back(uncompressedFrame(picture, 300 + i));
      writer.addChunk(v1, pictures.back());
    }
  }
};

// Opens the three streams by type and by number within that type, so the second video is number 1
// although it is the third stream. The ASSERTs return from this helper alone: the caller goes on
// with its next layout, and the text in what tells which one failed.
void expectReadsBack(const std::filesystem::path& path, const Movie& movie, const std::string& what) {
  const OpenStream v0(path, streamtypeVIDEO, 0);
  ASSERT_EQ(v0.result(), AVIERR_OK) << what;
  EXPECT_EQ(avitest::readAllChunks(v0.get()), movie.compressed) << what << ": the compressed video";
  const OpenStream s(path, streamtypeAUDIO, 0);
  ASSERT_EQ(s.result(), AVIERR_OK) << what;
  // Steps of 50 are longer than any sound chunk here, so reads have to run across chunk borders.
  EXPECT_EQ(avitest::readAllBytes(s.get(), 50), movie.sound) << what << ": the sound";
  const OpenStream v1(path, streamtypeVIDEO, 1);
  ASSERT_EQ(v1.result(), AVIERR_OK) << what;
  EXPECT_EQ(avitest::readAllChunks(v1.get()), movie.pictures) << what << ": the pictures";
}

// Six index kinds, each with and without rec lists and JUNK, give 24 layouts of one movie. The
// expected data stay the same throughout, since the layout must not change what a reader sees.
TEST(Layouts, EveryIndexKindWithAndWithoutRecListsAndJunkReadsBack) {
  const TempDir dir;
  const Library library;
  // Twelve frames take in two empty ones (3 and 8) and four palette changes (1, 4, 7 and 10).
  const Movie movie(12);
  struct IndexCase {
    const char* what;
    Index index;
    // 300 is small beside the movie, whose compressed video alone holds 740 bytes. The cases with
    // 0 are not the ones named for RIFF parts.
    std::uint32_t riffPartBytes;
    bool idx1WithOpenDml;
  };
  const IndexCase indexes[] = {
      {"idx1", Index::idx1, 0, false},
      {"idx1 with absolute offsets", Index::idx1Absolute, 0, false},
      {"no index", Index::none, 0, false},
      {"OpenDML", Index::openDml, 0, false},
      {"OpenDML in RIFF parts", Index::openDml, 300, false},
      {"OpenDML in RIFF parts with idx1", Index::openDml, 300, true},
  };
  for (const IndexCase& ix : indexes) {
    for (const bool recLists : {false, true}) {
      for (const bool junk : {false, true}) {
        const std::string what = std::string(ix.what) + (recLists ? ", rec lists" : "") +
                                 (junk ? ", JUNK" : "");
        movie.writer
            .build({.index = ix.index,
                    .recLists = recLists,
                    .junk = junk,
                    .riffPartBytes = ix.riffPartBytes,
                    .idx1WithOpenDml = ix.idx1WithOpenDml})
            .save(dir.file("movie.avi"));
        // The streams opened in here are gone when it returns, before the next layout is saved
        // under the same name.
        expectReadsBack(dir.file("movie.avi"), movie, what);
      }
    }
  }
}

// The idx1 chunk of an image whose idx1 is its last chunk.
struct Idx1 {
  // The entries start 8 bytes further on, after the id and the size.
  std::size_t offset;  // of the chunk header
  std::uint32_t size;
};

// Searches backwards from the end in steps of two, because RIFF chunks start at even offsets. The
// image must have an even size of at least 8 bytes. The id alone is not enough, as movie data
// could hold the same four bytes, so the chunk must also end exactly where the file does.
Idx1 findIdx1(const Bytes& file) {
  for (std::size_t at = file.size() - 8;; at -= 2) {
    if (std::memcmp(&file[at], "idx1", 4) == 0) {
      std::uint32_t size;
      std::memcpy(&size, &file[at + 4], 4);
      if (at + 8 + size == file.size()) return {at, size};
    }
    // The offset is unsigned, so the test for 0 has to come before the loop subtracts 2 again.
    if (at == 0) throw std::runtime_error("no idx1");
  }
}

// memcpy allows for unaligned offsets. The bytes go out in the machine's own order, which must be
// little-endian to match the file. All four bytes must already exist, as the vector is not grown
// here.
void put32(Bytes& file, std::size_t at, std::uint32_t value) { std::memcpy(&file[at], &value, 4); }
std::uint32_t get32(const Bytes& file, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, &file[at], 4);
  return value;
}

// Wraps edited bytes in an image without chunk placements, to reuse its save.
void save(const Bytes& bytes, const std::filesystem::path& path) { AviImage{bytes, {}}.save(path); }

// Damages each offset and expects the full movie all the same, for offsets counted from the movie
// list and from the start of the file.
TEST(BrokenIndexes, AnIdx1ThatPointsNowhereIsReplacedByAScan) {
  const TempDir dir;
  const Library library;
  const Movie movie(8);
  for (const Index index : {Index::idx1, Index::idx1Absolute}) {
    Bytes file = movie.writer.build({.index = index}).bytes;
    const Idx1 idx1 = findIdx1(file);
    // An entry is 16 bytes: id, flags, offset and size, so the offset is at e + 8. Chunks start at
    // even positions, and adding 3 makes the offsets odd, for example 4 becomes 7, so that they
    // miss the chunk headers under either way of counting.
    for (std::size_t e = idx1.offset + 8; e < file.size(); e += 16) put32(file, e + 8, get32(file, e + 8) + 3);
    save(file, dir.file("movie.avi"));
    expectReadsBack(dir.file("movie.avi"), movie, index == Index::idx1 ? "relative" : "absolute");
  }
}

// The good entries stay as they are and three more are appended, so a reader has to pass over
// those without dropping the index or adding samples.
TEST(BrokenIndexes, Idx1EntriesForListsFillersAndOutsideTheFileAreNoSamples) {
  const TempDir dir;
  const Library library;
  const Movie movie(6);
  Bytes file = movie.writer.build({.recLists = true}).bytes;
  const Idx1 idx1 = findIdx1(file);
  // Entries that name no sample: a JUNK filler, an all-zero one, and one of
  // the first stream's chunks placed outside the file.
  const std::uint32_t extra[][4] = {{mmioFOURCC('J', 'U', 'N', 'K'), 0, 0, 0},
                                    {0, 0, 0, 0},
                                    {mmioFOURCC('0', '0', 'd', 'c'), 0x10, 0x7FFFFF00u, 100}};
  for (const auto& entry : extra) {
    for (std::uint32_t field : entry) {
      // Taken before the resize, since the new field starts at the old end. Growing the file at
      // its end extends the index because idx1 is the last chunk.
      const std::size_t at = file.size();
      file.resize(at + 4);
      put32(file, at, field);
    }
  }
  // Three entries of 16 bytes add 48. This size and the RIFF size below must both grow, or the new
  // entries would lie outside their chunk.
  put32(file, idx1.offset + 4, idx1.size + sizeof extra);
  // The RIFF size leaves out the 8 bytes of its own header.
  put32(file, 4, std::uint32_t(file.size() - 8));
  save(file, dir.file("movie.avi"));
  expectReadsBack(dir.file("movie.avi"), movie, "extra idx1 entries");
}

// Exchanges two stretches of the given length, which must not overlap. The callers pass 16 for an
// idx1 entry and 8 for an OpenDML one.
void swap16(Bytes& file, std::size_t a, std::size_t b, std::size_t bytes) {
  std::swap_ranges(file.begin() + std::ptrdiff_t(a), file.begin() + std::ptrdiff_t(a + bytes),
                   file.begin() + std::ptrdiff_t(b));
}

// Leaves the movie data in place and exchanges two index entries. A reader that scanned the data
// would still return the written order, so the swapped frames show that the index was used.
TEST(Indexes, AreFollowedRatherThanTheOrderOfTheMovieData) {
  const TempDir dir;
  const Library library;
  const Movie movie(6);
  // Swap the index entries of stream 0's first two frames.
  Bytes withIdx1 = movie.writer.build().bytes;
  std::vector<std::size_t> entries;
  for (std::size_t e = findIdx1(withIdx1).offset + 8; e < withIdx1.size(); e += 16) {
    if (get32(withIdx1, e) == mmioFOURCC('0', '0', 'd', 'c')) entries.push_back(e);
  }
  // The whole entry moves, size included, so frame 0 now stands for the chunk of 47 bytes and
  // frame 1 for that of 41.
  swap16(withIdx1, entries[0], entries[1], 16);
  Bytes withOpenDml = movie.writer.build({.index = Index::openDml}).bytes;
  // Found by a search byte by byte that has no end test, so the image must hold a standard index
  // for stream 0.
  std::size_t ix00 = 0;
  while (get32(withOpenDml, ix00) != mmioFOURCC('i', 'x', '0', '0')) ++ix00;
  // The chunk header takes 8 bytes and the fixed fields of a standard index 24. Entries of 8 bytes
  // follow, an offset and a size each.
  const std::size_t firstEntry = ix00 + 8 + 24;
  swap16(withOpenDml, firstEntry, firstEntry + 8, 8);

  for (const auto& [what, file] : {std::pair{"idx1", withIdx1}, std::pair{"OpenDML", withOpenDml}}) {
    save(file, dir.file("movie.avi"));
    const OpenStream v0(dir.file("movie.avi"), streamtypeVIDEO);
    ASSERT_EQ(v0.result(), AVIERR_OK) << what;
    const std::vector<Bytes> frames = avitest::readAllChunks(v0.get());
    // Must hold before frames 0 and 1 are indexed below.
    ASSERT_EQ(frames.size(), movie.compressed.size()) << what;
    EXPECT_EQ(frames[0], movie.compressed[1]) << what << ": frame 0, as the index orders it";
    EXPECT_EQ(frames[1], movie.compressed[0]) << what << ": frame 1, as the index orders it";
  }
}

// The damage is in the second entry, so the first part of the index still looks sound when a
// reader starts on it. Without idx1 the reader has to scan the data; with it, there is another
// index to turn to.
TEST(BrokenIndexes, AnOpenDmlIndexThatPointsOutsideTheFileGivesWayToTheNextIndex) {
  const TempDir dir;
  const Library library;
  const Movie movie(10);
  for (const bool idx1 : {false, true}) {
    Bytes file = movie.writer.build({.index = Index::openDml, .riffPartBytes = 300,
                                     .idx1WithOpenDml = idx1}).bytes;
    // Every super index: its second entry's offset far past the end.
    for (std::size_t at = 0; at + 4 < file.size(); ++at) {
      if (std::memcmp(&file[at], "indx", 4) != 0) continue;
      // Past the chunk header (8), the fixed fields of the super index (24) and its first entry
      // (16).
      const std::size_t secondEntry = at + 8 + 24 + 16;
      // Writes the upper half of the 64-bit offset: 0x10 there adds 16 * 4 GiB = 64 GiB.
      put32(file, secondEntry + 4, 0x10);
    }
    save(file, dir.file("movie.avi"));
    expectReadsBack(dir.file("movie.avi"), movie, idx1 ? "with idx1" : "scanned");
  }
}

// The repairs of the kind "... stops short: N chunk(s) ..." that the file
// report names, stream by stream.
std::vector<std::vector<std::string>> shortIndexRepairs(const std::filesystem::path& path) {
  const platform::avifile::FileReport report = platform::avifile::reportFile(path.c_str());
  std::vector<std::vector<std::string>> repairs;
  for (const auto& stream : report.streams) {
    repairs.emplace_back();
    for (const std::string& repair : stream.repairs)
      if (repair.find("stops short") != std::string::npos) repairs.back().push_back(repair);
  }
  return repairs;
}

std::vector<std::string> stopsShort(const std::string& index, int chunks) {
  if (chunks == 0) return {};
  return {index + " stops short: " + std::to_string(chunks) +
          " chunk(s) after its last found by a scan of the movie data"};
}

// An idx1 that a writer stopped early: the chunks after its last entry are
// found by a scan of the movie data that follows, whether the first entries
// of every stream survive or only some of them.
TEST(ShortIndexes, AnIdx1ThatStopsShortIsCompletedFromTheMovieDataAfterIt) {
  const TempDir dir;
  const Library library;
  const Movie movie(12);
  const auto path = dir.file("movie.avi");
  for (const Index index : {Index::idx1, Index::idx1Absolute}) {
    for (const bool recLists : {false, true}) {
      const Bytes whole = movie.writer.build({.index = index, .recLists = recLists}).bytes;
      const Idx1 idx1 = findIdx1(whole);
      const std::uint32_t entries = idx1.size / 16;
      for (const std::uint32_t kept : {9u, entries / 2, entries - 1}) {
        const std::string what = std::string(index == Index::idx1 ? "relative" : "absolute") +
                                 (recLists ? ", rec lists, " : ", ") + std::to_string(kept) + " of " +
                                 std::to_string(entries) + " entries kept";
        Bytes file(whole.begin(), whole.begin() + std::ptrdiff_t(idx1.offset + 8 + kept * 16));
        put32(file, idx1.offset + 4, kept * 16);
        put32(file, 4, std::uint32_t(file.size() - 8));
        save(file, path);
        expectReadsBack(path, movie, what);
        // The samples among the entries cut off, stream by stream.
        int cut[3] = {};
        for (std::size_t e = idx1.offset + 8 + kept * 16; e < whole.size(); e += 16) {
          const std::uint32_t id = get32(whole, e);
          const bool paletteChange = char(id >> 16) == 'p';
          if (char(id) == '0' && !paletteChange) ++cut[char(id >> 8) - '0'];
        }
        EXPECT_EQ(shortIndexRepairs(path),
                  (std::vector{stopsShort("idx1", cut[0]), stopsShort("idx1", cut[1]),
                               stopsShort("idx1", cut[2])}))
            << what;
      }
    }
  }
}

// Every stream's super index, each entry of which names one standard index
// (one a RIFF part): where its entry count lies, and how many chunks its
// first standard index lists.
struct SuperIndex {
  std::size_t entriesInUse;
  std::uint32_t firstPartChunks;
};

std::vector<SuperIndex> superIndexes(const Bytes& file) {
  std::vector<SuperIndex> found;
  for (std::size_t at = 0; at + 4 < file.size(); ++at) {
    if (std::memcmp(&file[at], "indx", 4) != 0) continue;
    std::uint64_t standard;
    std::memcpy(&standard, &file[at + 8 + 24], 8);
    found.push_back({at + 8 + 4, get32(file, std::size_t(standard) + 8 + 4)});
  }
  return found;
}

// An OpenDML index that lists the first RIFF part alone: of every stream,
// the chunks of the later parts are found by a scan after the last chunk
// any index gives; of one stream, after its own last chunk, as its index
// gives fewer samples than its header counts.
TEST(ShortIndexes, AnOpenDmlIndexThatStopsShortIsCompletedFromTheMovieDataAfterIt) {
  const TempDir dir;
  const Library library;
  const int frames = 10;
  const Movie movie(frames);
  const auto path = dir.file("movie.avi");
  const Bytes whole = movie.writer.build({.index = Index::openDml, .riffPartBytes = 300}).bytes;
  const std::vector<SuperIndex> supers = superIndexes(whole);
  ASSERT_EQ(supers.size(), 3u);
  for (const std::size_t shortened : {std::size_t(0), std::size_t(1), std::size_t(2), supers.size()}) {
    const std::string what = shortened == supers.size() ? "every stream's index"
                                                          : "stream " + std::to_string(shortened) + "'s index";
    Bytes file = whole;
    std::vector<std::vector<std::string>> expected(supers.size());
    for (std::size_t s = 0; s < supers.size(); ++s) {
      if (shortened != supers.size() && s != shortened) continue;
      put32(file, supers[s].entriesInUse, 1);
      expected[s] = stopsShort("its OpenDML index", frames - int(supers[s].firstPartChunks));
    }
    save(file, path);
    expectReadsBack(path, movie, what);
    EXPECT_EQ(shortIndexRepairs(path), expected) << what;
  }
}

// A file cut inside its last chunk, at every byte from its header on: the
// chunk keeps the bytes that are there (none: it is no sample), as ffmpeg
// reads such files; whole sound samples before the cut are read.
TEST(TruncatedFiles, KeepTheBytesOfTheLastChunkThatTheFileHolds) {
  const TempDir dir;
  const Library library;
  const BITMAPINFOHEADER picture = bitmapHeader(5, 4, 16);
  const WAVEFORMATEX pcm = pcmFormat(2, 8000, 16);
  // Decides which stream is added last in each round and so loses bytes to the cut.
  for (const bool soundLast : {false, true}) {
    for (const Index index : {Index::idx1, Index::openDml}) {
      AviWriter avi;
      const int video = avi.addStream(videoStream(picture));
      const int sound = avi.addStream(soundStream(pcm));
      std::vector<Bytes> frames;
      Bytes samples;
      for (int i = 0; i < 4; ++i) {
        const Bytes piece = pcmSound(pcm, 9, i);
        if (soundLast) frames.push_back(uncompressedFrame(picture, i));
        if (soundLast) avi.addChunk(video, frames.back());
        avi.addChunk(sound, piece);
        samples.insert(samples.end(), piece.begin(), piece.end());
        if (!soundLast) frames.push_back(uncompressedFrame(picture, i));
        if (!soundLast) avi.addChunk(video, frames.back());
      }
      const AviImage image = avi.build({.index = index, .riffPartBytes = 100});
      const ChunkPlacement last = image.chunks.back();
      // Stops short of the full size, so the chunk is incomplete in each file made here.
      for (std::uint32_t kept = 0; kept < last.size; ++kept) {
        const std::string what = std::string(soundLast ? "sound" : "video") + " last, " +
                                 (index == Index::idx1 ? "idx1" : "OpenDML") + ", " +
                                 std::to_string(kept) + " bytes of it kept";
        // What follows the cut goes too. An idx1 stands at the end of the file, so those files are
        // left without it.
        const auto cutAt = image.bytes.begin() + std::ptrdiff_t(last.dataOffset + kept);
        save(Bytes(image.bytes.begin(), cutAt), dir.file("cut.avi"));

        std::vector<Bytes> expectedFrames = frames;
        Bytes expectedSamples = samples;
        if (soundLast) {
          expectedSamples.resize(samples.size() - last.size + kept);
          // Part of a sample does not count. The sound is 4 * 36 = 144 bytes; with 6 bytes of the
          // last 36 kept, 114 remain, and rounding down to blocks of 4 leaves 112.
          expectedSamples.resize(expectedSamples.size() / pcm.nBlockAlign * pcm.nBlockAlign);
        } else if (kept == 0) {
          // With no data left the frame disappears, unlike the zero-length frames that are written
          // on purpose, which count.
          expectedFrames.pop_back();
        } else {
          expectedFrames.back().resize(kept);
        }
        const OpenStream v(dir.file("cut.avi"), streamtypeVIDEO);
        ASSERT_EQ(v.result(), AVIERR_OK) << what;
        EXPECT_EQ(avitest::readAllChunks(v.get()), expectedFrames) << what;
        const OpenStream s(dir.file("cut.avi"), streamtypeAUDIO);
        ASSERT_EQ(s.result(), AVIERR_OK) << what;
        EXPECT_EQ(avitest::readAllBytes(s.get(), 5), expectedSamples) << what;
      }
    }
  }
}

// The headers claim 100 video frames, 50 frames in total and one sound sample, while the file
// holds three frames and 3 * 10 = 30 samples. The lengths reported must come from what is there.
TEST(HeaderDisagreements, TheIndexWinsOverLengthsTotalsAndBufferSizes) {
  const TempDir dir;
  const Library library;
  AviWriter avi;
  const BITMAPINFOHEADER picture = bitmapHeader(2, 2, 32);
  const int video = avi.addStream(videoStream(picture, {.length = 100, .suggestedBufferSize = 0x7FFFFFFF}));
  const WAVEFORMATEX pcm = pcmFormat(1, 8000, 16);
  const int sound = avi.addStream(soundStream(pcm, {.length = 1}));
  for (int i = 0; i < 3; ++i) {
    avi.addChunk(video, uncompressedFrame(picture, i));
    avi.addChunk(sound, pcmSound(pcm, 10, i));
  }
  avi.build({.totalFrames = 50}).save(dir.file("movie.avi"));
  const OpenStream v(dir.file("movie.avi"), streamtypeVIDEO);
  EXPECT_EQ(AVIStreamLength(v.get()), 3) << "video";
  // The header asks for 0x7FFFFFFF bytes, which callers would allocate; the size of the file is
  // the limit expected instead.
  EXPECT_EQ(v.info().dwSuggestedBufferSize, std::filesystem::file_size(dir.file("movie.avi")))
      << "a suggested buffer size beyond the file";
  const OpenStream s(dir.file("movie.avi"), streamtypeAUDIO);
  EXPECT_EQ(AVIStreamLength(s.get()), 30) << "sound";
}

}  // namespace
