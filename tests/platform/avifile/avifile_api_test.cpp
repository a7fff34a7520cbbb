// The AVIFile calls through their life: library counting, opening and its
// errors, information blocks, formats, and reads of video and sound.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "avifile_fixtures.h"
#include "platform/avifile/library.h"
#include "platform/win32/fault_injection.h"

namespace {

using avitest::Bytes;
using avitest::Library;
using avitest::OpenStream;
using avitest::TempDir;
using avitest::smallMovie;
using namespace testsupport;

// Put into out-parameters before a call, so that one the call fails to write is noticed.
constexpr LONG kGarbage = 0x5A5A5A5A;
// A non-null pointer that no open returned. As an out-value it shows whether a failed open sets
// the pointer to null; as an argument it stands for a bad handle.
const auto kGarbageHandle = reinterpret_cast<PAVISTREAM>(std::uintptr_t(0xDEADBEEF));

// Binary mode keeps zero bytes and line ends exactly as given.
void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(AviLibrary, CountsInitsAndExitsAndOpensOnlyWhileInitialised) {
  const TempDir dir;
  smallMovie(2).save(dir.file("movie.avi"));
  // The count is shared by the whole process, so later counts are compared with this one. The
  // first open also needs it to be zero, or it would not report AVIERR_NOTINIT.
  const int before = platform::avifile::initCount();
  PAVISTREAM stream = kGarbageHandle;
  EXPECT_EQ(AVIStreamOpenFromFileA(&stream, dir.file("movie.avi").c_str(), streamtypeVIDEO, 0,
                                   OF_READ, nullptr),
            AVIERR_NOTINIT)
      << "before AVIFileInit";
  EXPECT_EQ(stream, nullptr) << "the out-pointer after a failed open";

  AVIFileInit();
  AVIFileInit();
  EXPECT_EQ(platform::avifile::initCount(), before + 2) << "after two inits";
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, dir.file("movie.avi").c_str(), streamtypeVIDEO, 0,
                                   OF_READ, nullptr),
            AVIERR_OK);
  AVIFileExit();
  AVIFileExit();
  EXPECT_EQ(platform::avifile::initCount(), before) << "after the matching exits";
  // The exits have brought the count back, yet the open stream still answers and has to be
  // released by itself.
  EXPECT_EQ(AVIStreamLength(stream), 2) << "a stream outlives the library reference";
  EXPECT_EQ(AVIStreamRelease(stream), 0u);
  EXPECT_EQ(platform::avifile::openStreamCount(), 0) << "open streams after the release";

  AVIFileExit();
  EXPECT_EQ(platform::avifile::initCount(), before - 1) << "an unmatched exit shows";
  // Makes up for the unmatched exit, so that later tests start from the same count.
  AVIFileInit();
}

TEST(AviStreamOpen, ReportsWhatKeepsAStreamFromOpening) {
  const TempDir dir;
  // Keeps the library initialised for the test; without it the opens below would end in
  // AVIERR_NOTINIT instead of the results expected.
  const Library library;
  smallMovie(2).save(dir.file("movie.avi"));
  AviWriter soundOnly;
  const WAVEFORMATEX pcm = pcmFormat(2, 11025, 8);
  soundOnly.addChunk(soundOnly.addStream(soundStream(pcm)), pcmSound(pcm, 100, 1));
  soundOnly.build().save(dir.file("sound.avi"));
  writeText(dir.file("text.avi"), "just some text, long enough to hold a header");
  // The length 16 is given because the literal contains zero bytes, at which a plain conversion
  // would stop: 4 for "RIFF", 4 for the size and 8 for "WAVEfmt ".
  writeText(dir.file("wave.avi"), std::string("RIFF\x20\0\0\0WAVEfmt ", 16) + std::string(28, '\0'));
  writeText(dir.file("empty.avi"), "");
  std::filesystem::create_directory(dir.file("folder.avi"));

  // n counts among the streams that match type, and type 0 matches any. The movie has one video
  // and one sound stream, so video 1 is not there, while number 1 of any type is the sound and
  // number 2 is past the end.
  struct Case {
    const char* what;
    std::string path;
    FOURCC type;
    LONG n;
    UINT mode;
    HRESULT expected;
  };
  const Case cases[] = {
      {"a missing file", dir.file("missing.avi"), streamtypeVIDEO, 0, OF_READ, AVIERR_FILEOPEN},
      {"a folder", dir.file("folder.avi"), streamtypeVIDEO, 0, OF_READ, AVIERR_FILEOPEN},
      {"a text file", dir.file("text.avi"), streamtypeVIDEO, 0, OF_READ, AVIERR_BADFORMAT},
      {"a RIFF file of another form", dir.file("wave.avi"), streamtypeVIDEO, 0, OF_READ,
       AVIERR_BADFORMAT},
      {"an empty file", dir.file("empty.avi"), streamtypeVIDEO, 0, OF_READ, AVIERR_BADFORMAT},
      {"video in a sound-only file", dir.file("sound.avi"), streamtypeVIDEO, 0, OF_READ,
       AVIERR_NODATA},
      {"a second video stream", dir.file("movie.avi"), streamtypeVIDEO, 1, OF_READ, AVIERR_NODATA},
      {"a negative stream number", dir.file("movie.avi"), streamtypeVIDEO, -1, OF_READ,
       AVIERR_NODATA},
      {"a third stream of any type", dir.file("movie.avi"), 0, 2, OF_READ, AVIERR_NODATA},
      {"a mode that writes", dir.file("movie.avi"), streamtypeVIDEO, 0, 1, AVIERR_BADPARAM},
      {"the video stream", dir.file("movie.avi"), streamtypeVIDEO, 0, OF_READ, AVIERR_OK},
      {"the sound stream", dir.file("movie.avi"), streamtypeAUDIO, 0, OF_READ, AVIERR_OK},
      {"the second stream of any type", dir.file("movie.avi"), 0, 1, OF_READ, AVIERR_OK},
      {"sound in a sound-only file", dir.file("sound.avi"), streamtypeAUDIO, 0, OF_READ, AVIERR_OK},
  };
  for (const Case& c : cases) {
    // Set again for each case, so that a null left by the case before cannot pass for one written
    // by this call.
    PAVISTREAM stream = kGarbageHandle;
    const HRESULT result =
        AVIStreamOpenFromFileA(&stream, c.path.c_str(), c.type, c.n, c.mode, nullptr);
    EXPECT_EQ(result, c.expected) << c.what;
    // Compares two truths: the pointer must be null exactly when the open is expected to fail.
    EXPECT_EQ(stream == nullptr, c.expected != AVIERR_OK) << c.what << ": the out-pointer";
    if (stream) AVIStreamRelease(stream);
  }
  EXPECT_EQ(AVIStreamOpenFromFileA(nullptr, dir.file("movie.avi").c_str(), streamtypeVIDEO, 0,
                                   OF_READ, nullptr),
            AVIERR_BADPARAM)
      << "no out-pointer";
  PAVISTREAM stream = kGarbageHandle;
  EXPECT_EQ(AVIStreamOpenFromFileA(&stream, nullptr, streamtypeVIDEO, 0, OF_READ, nullptr),
            AVIERR_BADPARAM)
      << "no path";
  EXPECT_EQ(stream, nullptr) << "the out-pointer without a path";
  EXPECT_EQ(AVIStreamOpenFromFile(&stream, dir.file("sound.avi").c_str(), streamtypeAUDIO, 0,
                                  OF_READ, nullptr),
            AVIERR_OK)
      << "the ANSI form's other name";
  AVIStreamRelease(stream);
}

// Each stream's format is consistent or not with the size of the chunk that carries it. The check
// happens at opening, so later reads of the format can rely on the sizes it states.
TEST(AviStreamOpen, RefusesFormatsThatClaimMoreThanTheirChunkHolds) {
  const TempDir dir;
  const Library library;
  BITMAPINFOHEADER tooLong = bitmapHeader(4, 4, 24);
  // Claims 400 bytes, far more than the format chunk holds.
  tooLong.biSize = 400;
  const BITMAPINFOHEADER paletted = bitmapHeader(4, 4, 8);
  BITMAPINFOHEADER fewColours = bitmapHeader(4, 4, 4);
  // A count of used colours shortens the palette: 3 entries of 4 bytes need 12 bytes, where a full
  // 4-bit palette of 16 would need 64.
  fewColours.biClrUsed = 3;
  // With BI_BITFIELDS and a 40-byte header, three 4-byte colour masks follow the header, so 12
  // more bytes are needed.
  const BITMAPINFOHEADER bitFields = bitmapHeader(4, 4, 16, BI_BITFIELDS);
  BITMAPINFOHEADER bitFields44 = bitFields;  // a header too short to hold the masks
  bitFields44.biSize = 44;
  BITMAPINFOHEADER bitFieldsV4 = bitFields;  // a header that holds them
  // The header grows from 40 to 108 bytes and has the masks inside. The case below therefore adds
  // 68 bytes and nothing for masks.
  bitFieldsV4.biSize = sizeof(BITMAPV4HEADER);
  WAVEFORMATEX withExtra = pcmFormat(1, 8000, 16);
  // Any tag other than PCM makes cbSize count: the 12 bytes it announces must be in the chunk.
  withExtra.wFormatTag = 0x0055;
  withExtra.cbSize = 12;
  WAVEFORMATEX pcmWithExtra = pcmFormat(1, 8000, 16);
  pcmWithExtra.cbSize = 12;  // PCM has no extra bytes: cbSize means nothing
  struct Case {
    const char* what;
    StreamSpec stream;
    FOURCC type;
    HRESULT expected;
  };
  // The Bytes argument is what follows the first 40 bytes of the header. For the 44-byte header, 4
  // bytes only complete the header, while 16 complete it and add the 12 bytes of masks. The sound
  // format cut to 12 bytes ends just where nBlockAlign would begin.
  const Case cases[] = {
      {"a bitmap header longer than its chunk", videoStream(tooLong), streamtypeVIDEO, AVIERR_BADFORMAT},
      {"a video stream without a format", {.type = streamtypeVIDEO}, streamtypeVIDEO, AVIERR_BADFORMAT},
      {"8 bits without the palette", videoStream(paletted), streamtypeVIDEO, AVIERR_BADFORMAT},
      {"8 bits with all 256 entries", videoStream(paletted, {}, Bytes(1024)), streamtypeVIDEO, AVIERR_OK},
      {"4 bits with the 3 entries it uses", videoStream(fewColours, {}, Bytes(12)), streamtypeVIDEO,
       AVIERR_OK},
      {"bit fields without their masks", videoStream(bitFields), streamtypeVIDEO, AVIERR_BADFORMAT},
      {"bit fields with their masks", videoStream(bitFields, {}, Bytes(12)), streamtypeVIDEO, AVIERR_OK},
      {"bit fields after a 44-byte header, without masks", videoStream(bitFields44, {}, Bytes(4)),
       streamtypeVIDEO, AVIERR_BADFORMAT},
      {"bit fields after a 44-byte header, with masks", videoStream(bitFields44, {}, Bytes(16)),
       streamtypeVIDEO, AVIERR_OK},
      {"bit fields in a 108-byte header", videoStream(bitFieldsV4, {}, Bytes(68)), streamtypeVIDEO,
       AVIERR_OK},
      {"extra sound format bytes beyond the chunk", soundStream(withExtra), streamtypeAUDIO, AVIERR_BADFORMAT},
      {"a sound format cut before its block size", soundStream(withExtra, {}, 12), streamtypeAUDIO,
       AVIERR_BADFORMAT},
      {"PCM with a stray cbSize", soundStream(pcmWithExtra), streamtypeAUDIO, AVIERR_OK},
  };
  for (const Case& c : cases) {
    AviWriter avi;
    // addStream returns the number that addChunk needs, so the stream is always added first. What
    // the chunk contains does not matter here, as the format alone decides.
    avi.addChunk(avi.addStream(c.stream), patternBytes(48, 0));
    avi.build().save(dir.file("movie.avi"));
    const OpenStream stream(dir.file("movie.avi"), c.type);
    EXPECT_EQ(stream.result(), c.expected) << c.what;
  }
}

TEST(AviStreamHandle, IsRefusedOnceReleasedAndWhenNeverOpened) {
  const TempDir dir;
  const Library library;
  smallMovie(3).save(dir.file("movie.avi"));
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIStreamOpenFromFileA(&stream, dir.file("movie.avi").c_str(), streamtypeVIDEO, 0,
                                   OF_READ, nullptr),
            AVIERR_OK);
  EXPECT_EQ(AVIStreamLength(stream), 3) << "while open";
  EXPECT_EQ(AVIStreamRelease(stream), 0u);

  // Three kinds of bad handle: one that was valid, null, and an address that was never a stream.
  // All must be turned down without being read through, as there may be no memory behind them.
  for (PAVISTREAM handle : {stream, PAVISTREAM(nullptr), kGarbageHandle}) {
    const char* what = handle == stream ? "a released stream" : handle ? "garbage" : "null";
    AVISTREAMINFOA info{};
    LONG size = kGarbage, bytes = kGarbage, samples = kGarbage;
    Bytes buffer(1000);
    // The length is returned directly, so -1 has to serve as the error.
    EXPECT_EQ(AVIStreamLength(handle), -1) << what;
    EXPECT_EQ(AVIStreamInfoA(handle, &info, sizeof info), AVIERR_BADHANDLE) << what;
    EXPECT_EQ(AVIStreamReadFormat(handle, 0, nullptr, &size), AVIERR_BADHANDLE) << what;
    EXPECT_EQ(AVIStreamRead(handle, 0, 1, buffer.data(), 1000, &bytes, &samples), AVIERR_BADHANDLE)
        << what;
    // A refused read still writes its counts, so a caller that looks only at them sees that
    // nothing was read.
    EXPECT_EQ(bytes, 0) << what << ": bytes";
    EXPECT_EQ(samples, 0) << what << ": samples";
    // 0 is also what the last proper release returns, so the result does not tell a bad handle
    // from a good one.
    EXPECT_EQ(AVIStreamRelease(handle), 0u) << what;
  }
}

TEST(AviStreamInfo, ComesFromTheStreamHeaderWithTheLengthAndBufferSizeOfTheData) {
  const TempDir dir;
  const Library library;
  AviWriter avi;
  const BITMAPINFOHEADER picture = bitmapHeader(10, 4, 16, mmioFOURCC('M', 'J', 'P', 'G'));
  // Length 999 and buffer size 10 contradict the chunks added below on purpose, to show which
  // fields are worked out from the data. The other values must come back unchanged.
  const int video = avi.addStream(videoStream(picture, {.handler = mmioFOURCC('m', 'j', 'p', 'g'),
                                                        .flags = 0x00010000,
                                                        .priority = 3,
                                                        .language = 9,
                                                        .scale = 1001,
                                                        .rate = 30000,
                                                        .start = 2,
                                                        .length = 999,
                                                        .initialFrames = 4,
                                                        .suggestedBufferSize = 10,
                                                        .quality = 7500,
                                                        .frame = RECT{1, 2, 9, 4},
                                                        .name = "Pictures"}));
  const WAVEFORMATEX pcm = pcmFormat(2, 22050, 16);
  const int sound = avi.addStream(soundStream(pcm, {.length = 5, .suggestedBufferSize = 1500}));
  // Chunks of 30, 37, 44, 51 and 58 bytes: five samples, the largest of 58 bytes.
  for (int i = 0; i < 5; ++i) avi.addChunk(video, patternBytes(30 + 7 * i, i));
  // A sample frame is 2 channels of 2 bytes, so 4 bytes. The chunks hold 1200 and 800 bytes, 500
  // frames in all, and both are smaller than the 1500 in the header.
  avi.addChunk(sound, pcmSound(pcm, 300, 1));
  avi.addChunk(sound, pcmSound(pcm, 200, 2));
  avi.build().save(dir.file("movie.avi"));

  const OpenStream v(dir.file("movie.avi"), streamtypeVIDEO);
  ASSERT_EQ(v.result(), AVIERR_OK);
  const AVISTREAMINFOA vi = v.info();
  EXPECT_EQ(vi.fccType, streamtypeVIDEO);
  EXPECT_EQ(vi.fccHandler, mmioFOURCC('m', 'j', 'p', 'g')) << "the handler as the file spells it";
  EXPECT_EQ(vi.dwFlags, 0x00010000u);
  EXPECT_EQ(vi.dwCaps, AVIFILECAPS_CANREAD);
  EXPECT_EQ(vi.wPriority, 3);
  EXPECT_EQ(vi.wLanguage, 9);
  EXPECT_EQ(vi.dwScale, 1001u);
  EXPECT_EQ(vi.dwRate, 30000u);
  EXPECT_EQ(vi.dwStart, 2u);
  EXPECT_EQ(vi.dwLength, 5u) << "the chunks, not the header's 999";
  EXPECT_EQ(vi.dwInitialFrames, 4u);
  EXPECT_EQ(vi.dwSuggestedBufferSize, 58u) << "the largest chunk, not the header's 10";
  EXPECT_EQ(vi.dwQuality, 7500u);
  EXPECT_EQ(vi.dwSampleSize, 0u) << "one sample per chunk";
  EXPECT_EQ(vi.rcFrame.left, 1);
  EXPECT_EQ(vi.rcFrame.top, 2);
  EXPECT_EQ(vi.rcFrame.right, 9);
  EXPECT_EQ(vi.rcFrame.bottom, 4);
  EXPECT_STREQ(vi.szName, "Pictures");
  EXPECT_EQ(AVIStreamLength(v.get()), 5);

  const OpenStream s(dir.file("movie.avi"), streamtypeAUDIO);
  ASSERT_EQ(s.result(), AVIERR_OK);
  const AVISTREAMINFOA si = s.info();
  EXPECT_EQ(si.fccType, streamtypeAUDIO);
  EXPECT_EQ(si.dwScale, 4u) << "the block size";
  // 22050 frames a second of 4 bytes each. Divided by the scale of 4, the rate gives frames per
  // second again.
  EXPECT_EQ(si.dwRate, 88200u) << "bytes per second";
  EXPECT_EQ(si.dwLength, 500u) << "sample frames in both chunks, not the header's 5";
  EXPECT_EQ(si.dwSampleSize, 4u);
  EXPECT_EQ(si.dwSuggestedBufferSize, 1500u) << "the header's, larger than any chunk";
  EXPECT_STREQ(si.szName, "") << "no strn chunk";

  AVISTREAMINFOA part;
  // A known filler makes untouched bytes visible. The 8 bytes asked for cover fccType and
  // fccHandler, and dwFlags begins right after them.
  std::memset(&part, 0x5A, sizeof part);
  EXPECT_EQ(AVIStreamInfo(s.get(), &part, 8), AVIERR_OK) << "the first 8 bytes";
  EXPECT_EQ(part.fccType, streamtypeAUDIO);
  EXPECT_EQ(part.dwFlags, 0x5A5A5A5Au) << "a byte past the size asked for";
  EXPECT_EQ(AVIStreamInfo(s.get(), nullptr, sizeof part), AVIERR_BADPARAM) << "no block";
  EXPECT_EQ(AVIStreamInfo(s.get(), &part, -1), AVIERR_BADPARAM) << "a negative size";
}

TEST(AviStreamInfo, TakesTheFrameFromThePictureWhenTheHeaderHasNone) {
  const TempDir dir;
  const Library library;
  AviWriter avi;
  // A negative height marks a picture stored from the top down. The frame must take the height
  // without its sign.
  const BITMAPINFOHEADER picture = bitmapHeader(33, -17, 32);
  // The rectangle is all zero, which counts as no frame at all, so the picture's 33 by 17 are
  // used.
  avi.addChunk(avi.addStream(videoStream(picture, {.frame = RECT{}})), uncompressedFrame(picture, 0));
  avi.build().save(dir.file("movie.avi"));
  const OpenStream v(dir.file("movie.avi"), streamtypeVIDEO);
  ASSERT_EQ(v.result(), AVIERR_OK);
  const RECT frame = v.info().rcFrame;
  EXPECT_EQ(frame.right - frame.left, 33);
  EXPECT_EQ(frame.bottom - frame.top, 17) << "a top-down picture's height";
}

TEST(AviStreamReadFormat, GivesTheSizeThenAsMuchAsFits) {
  const TempDir dir;
  const Library library;
  AviWriter avi;
  // With 8 bits and no count of used colours the palette is full: 256 entries of 4 bytes. The
  // whole format is 40 + 1024 = 1064 bytes.
  const BITMAPINFOHEADER picture = bitmapHeader(4, 4, 8);
  const Bytes palette = patternBytes(256 * 4, 3);
  avi.addChunk(avi.addStream(videoStream(picture, {}, palette)), uncompressedFrame(picture, 0));
  const WAVEFORMATEX pcm = pcmFormat(1, 8000, 8);
  // Writes only the first 16 of the 18 bytes of WAVEFORMATEX, as PCM files may leave out cbSize.
  // Reading gives 18 bytes, with cbSize set to 0.
  avi.addChunk(avi.addStream(soundStream(pcm, {}, 16)), pcmSound(pcm, 10, 0));
  avi.build().save(dir.file("movie.avi"));

  const OpenStream v(dir.file("movie.avi"), streamtypeVIDEO);
  ASSERT_EQ(v.result(), AVIERR_OK);
  LONG size = kGarbage;
  // Without a buffer the call only reports the size, so the garbage put into size is no obstacle.
  EXPECT_EQ(AVIStreamReadFormat(v.get(), 0, nullptr, &size), AVIERR_OK);
  EXPECT_EQ(size, LONG(sizeof(BITMAPINFOHEADER) + palette.size())) << "header and palette";
  const Bytes format = v.format();
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), format.begin() + 40)) << "the palette";
  // Four bytes more than the call is told about, so that writing past the stated size would show.
  Bytes head(16, std::byte{0x77});
  // size works both ways: it goes in as the room in the buffer and comes back as the bytes copied.
  size = 12;
  EXPECT_EQ(AVIStreamReadFormat(v.get(), 0, head.data(), &size), AVIERR_OK);
  EXPECT_EQ(size, 12) << "bytes copied into a 12-byte buffer";
  EXPECT_TRUE(std::equal(head.begin(), head.begin() + 12, format.begin())) << "the first 12 bytes";
  EXPECT_EQ(head[12], std::byte{0x77}) << "a byte past the buffer's size";
  size = -1;
  EXPECT_EQ(AVIStreamReadFormat(v.get(), 0, head.data(), &size), AVIERR_BADPARAM) << "negative size";
  EXPECT_EQ(AVIStreamReadFormat(v.get(), 0, head.data(), nullptr), AVIERR_BADPARAM) << "no size";

  const OpenStream s(dir.file("movie.avi"), streamtypeAUDIO);
  ASSERT_EQ(s.result(), AVIERR_OK);
  const Bytes wave = s.format();
  // Fatal, because the copy below reads a whole WAVEFORMATEX from these bytes.
  ASSERT_EQ(wave.size(), sizeof(WAVEFORMATEX)) << "a 16-byte PCM format, widened";
  WAVEFORMATEX got;
  std::memcpy(&got, wave.data(), sizeof got);
  EXPECT_EQ(got.nBlockAlign, 1);
  EXPECT_EQ(got.nSamplesPerSec, 8000u);
  EXPECT_EQ(got.cbSize, 0) << "the widened format's cbSize";
}

// Colours that differ with the seed, their fourth bytes 0 as palette
// changes give them.
std::vector<RGBQUAD> colours(std::size_t count, int seed) {
  std::vector<RGBQUAD> table(count);
  // Three bytes a colour; the fourth is set to 0 below instead of being taken from the pattern.
  const Bytes bytes = patternBytes(count * 3, seed);
  for (std::size_t i = 0; i < count; ++i)
    table[i] = RGBQUAD{BYTE(bytes[3 * i]), BYTE(bytes[3 * i + 1]), BYTE(bytes[3 * i + 2]), 0};
  return table;
}

// The table as it lies in a format block, 4 bytes a colour, for comparing with what the stream
// returns.
Bytes bytesOf(const std::vector<RGBQUAD>& table) {
  Bytes bytes(table.size() * sizeof(RGBQUAD));
  std::memcpy(bytes.data(), table.data(), bytes.size());
  return bytes;
}

// An 8-bit stream whose palette changes in part before frame 2 and wholly
// before frame 5, with a change between them that holds fewer colours than
// it counts; and a 24-bit stream with a palette change, which has no
// palette to change.
TEST(AviStreamReadFormat, GivesThePaletteInEffectAtEachFrame) {
  const TempDir dir;
  const Library library;
  const BITMAPINFOHEADER paletted = bitmapHeader(2, 2, 8);
  const BITMAPINFOHEADER trueColour = bitmapHeader(2, 2, 24);
  const Bytes base = patternBytes(256 * 4, 1);
  const std::vector<RGBQUAD> part = colours(64, 2), whole = colours(256, 3);
  AviWriter avi;
  const int video = avi.addStream(videoStream(paletted, {}, base));
  const int other = avi.addStream(videoStream(trueColour));
  for (int n = 0; n < 8; ++n) {
    // Replaces entries 16 to 79. The change is written before the chunk of frame 2, so that frame
    // is the first to use it.
    if (n == 2) avi.addChunk(video, paletteChange(16, part), "pc");
    if (n == 3) {
      // Byte 1 is the number of colours the change claims: 10, with only 2 behind it. It must be
      // skipped, leaving the palette at frames 3 and 4 as at frame 2 and the number of changes at
      // 2.
      Bytes short_ = paletteChange(0, std::vector<RGBQUAD>(2));
      short_[1] = std::byte{10};
      avi.addChunk(video, short_, "pc");
    }
    if (n == 5) avi.addChunk(video, paletteChange(0, whole), "pc");
    avi.addChunk(video, uncompressedFrame(paletted, n));
    if (n == 4) avi.addChunk(other, paletteChange(0, part), "pc");
    avi.addChunk(other, uncompressedFrame(trueColour, n));
  }
  // The palette expected at frame n, worked out apart from the library. From frame 2 the 256 bytes
  // at offset 64 are replaced, and from frame 5 the whole table is. Nothing happens at 3, where
  // the change is too short.
  const auto tableAt = [&](LONG n) {
    Bytes table = base;
    if (n >= 2) std::ranges::copy(bytesOf(part), table.begin() + 16 * 4);
    if (n >= 5) table = bytesOf(whole);
    return table;
  };
  // The same streams are stored with different indexes, as the changes must be found whichever way
  // the reader locates the chunks.
  const struct {
    const char* what;
    Layout layout;
  } layouts[] = {{"idx1", {.index = Index::idx1}},
                 {"no index", {.index = Index::none}},
                 {"OpenDML", {.index = Index::openDml}},
                 {"OpenDML in parts", {.index = Index::openDml, .riffPartBytes = 100}}};
  for (const auto& [what, layout] : layouts) {
    avi.build(layout).save(dir.file("movie.avi"));
    const OpenStream v(dir.file("movie.avi"), streamtypeVIDEO);
    ASSERT_EQ(v.result(), AVIERR_OK) << what;
    EXPECT_EQ(v.info().dwFlags & AVISTREAMINFO_FORMATCHANGES, AVISTREAMINFO_FORMATCHANGES) << what;
    EXPECT_EQ(v.info().dwFormatChangeCount, 2u) << what;
    const Bytes atStart = v.format();
    const Bytes header(atStart.begin(), atStart.begin() + 40);
    // -1 and 1000 lie outside the 8 frames. The first gets the palette from the start, the second
    // the one in effect at the end.
    for (const LONG n : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 1000}) {
      // A negative size is refused only when there is a buffer; here it is simply overwritten with
      // the size needed.
      LONG size = -1;
      EXPECT_EQ(AVIStreamReadFormat(v.get(), n, nullptr, &size), AVIERR_OK);
      ASSERT_EQ(size, LONG(40 + base.size())) << what << ": the size at " << n;
      Bytes format(static_cast<std::size_t>(size));
      EXPECT_EQ(AVIStreamReadFormat(v.get(), n, format.data(), &size), AVIERR_OK);
      EXPECT_EQ(Bytes(format.begin(), format.begin() + 40), header) << what << ": the header at " << n;
      EXPECT_EQ(Bytes(format.begin() + 40, format.end()), tableAt(std::max<LONG>(n, 0)))
          << what << ": the palette at " << n;
    }
    // Room for the header and 10 bytes of palette, two and a half colours. The cut falls inside an
    // entry, and those bytes must already come from the change at frame 5.
    Bytes head(50);
    LONG size = LONG(head.size());
    EXPECT_EQ(AVIStreamReadFormat(v.get(), 6, head.data(), &size), AVIERR_OK);
    const Bytes at6 = tableAt(6);
    EXPECT_EQ(Bytes(head.begin() + 40, head.end()), Bytes(at6.begin(), at6.begin() + 10))
        << what << ": as much of the format at 6 as fits";

    // The second video stream has 24-bit pictures. Its file also holds a palette change for it,
    // which must neither set the flag nor be counted.
    const OpenStream o(dir.file("movie.avi"), streamtypeVIDEO, 1);
    EXPECT_EQ(o.info().dwFlags & AVISTREAMINFO_FORMATCHANGES, 0u) << what << ": without a palette";
    EXPECT_EQ(o.info().dwFormatChangeCount, 0u) << what << ": without a palette";
  }
}

// One video stream of four chunks for the tests of AVIStreamRead, with a copy of each chunk kept
// in frames for comparison.
class VideoReads : public ::testing::Test {
 protected:
  void SetUp() override {
    AviWriter avi;
    const BITMAPINFOHEADER picture = bitmapHeader(5, 3, 24);
    const int video = avi.addStream(videoStream(picture));
    // A full picture takes 48 bytes: 5 pixels of 3 bytes are 15, rounded up to 16 a row, times 3
    // rows. The other two chunks are empty and cut short, and the size also seeds the pattern.
    for (const std::size_t size : {48u, 0u, 13u, 48u}) frames.push_back(patternBytes(size, int(size)));
    for (const Bytes& frame : frames) avi.addChunk(video, frame);
    avi.build().save(dir.file("movie.avi"));
    stream = std::make_unique<OpenStream>(dir.file("movie.avi"), streamtypeVIDEO);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the stream
    // without checking it.
    ASSERT_EQ(stream->result(), AVIERR_OK);
  }

  // Members are destroyed in reverse order: the stream goes before the library reference, and both
  // before the folder with the file.
  const TempDir dir;
  const Library library;
  std::vector<Bytes> frames;
  std::unique_ptr<OpenStream> stream;
};

TEST_F(VideoReads, GiveEachChunkZeroLengthOnesIncluded) {
  EXPECT_EQ(AVIStreamLength(stream->get()), 4);
  const std::vector<Bytes> got = avitest::readAllChunks(stream->get());
  ASSERT_EQ(got.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(got[i], frames[i]) << "frame " << i;
  LONG bytes = kGarbage, samples = kGarbage;
  Bytes buffer(64);
  EXPECT_EQ(AVIStreamRead(stream->get(), 1, 1, buffer.data(), 64, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(bytes, 0) << "a zero-length frame";
  EXPECT_EQ(samples, 1) << "a zero-length frame is a sample";
  // Five are asked for and two are left, but video without a fixed sample size is read one chunk
  // at a time.
  EXPECT_EQ(AVIStreamRead(stream->get(), 2, 5, buffer.data(), 64, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(samples, 1) << "one chunk per read whatever the count";
}

TEST_F(VideoReads, RefuseABufferTooSmallWithoutWritingIt) {
  // One byte less than frame 0 needs. No part of the frame is delivered, and the count returned
  // tells the caller how large a buffer to bring.
  Bytes buffer(47, std::byte{0x33});
  LONG bytes = kGarbage, samples = kGarbage;
  EXPECT_EQ(AVIStreamRead(stream->get(), 0, 1, buffer.data(), 47, &bytes, &samples),
            AVIERR_BUFFERTOOSMALL);
  EXPECT_EQ(bytes, 48) << "the size needed";
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(buffer, Bytes(47, std::byte{0x33})) << "the buffer after a refused read";
  // A null buffer asks for the size and is no error, even with a size of 0.
  EXPECT_EQ(AVIStreamRead(stream->get(), 0, 1, nullptr, 0, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(bytes, 48) << "a null buffer's size";
  EXPECT_EQ(samples, 1) << "a null buffer's samples";
  EXPECT_EQ(AVIStreamRead(stream->get(), 3, 1, buffer.data(), 47, nullptr, nullptr),
            AVIERR_BUFFERTOOSMALL)
      << "without count pointers";
}

TEST_F(VideoReads, ReadNothingAtOrPastTheEndOrForBadArguments) {
  struct Case {
    const char* what;
    LONG start, count, size;
    HRESULT expected;
  };
  // Frames are numbered 0 to 3, so 4 is the first start past the end. With 0x7FFFFFFF, start plus
  // count would not fit a LONG. Asking for no samples succeeds and reads nothing.
  const Case cases[] = {
      {"at the end", 4, 1, 64, AVIERR_NODATA},
      {"far past the end", 0x7FFFFFFF, 1, 64, AVIERR_NODATA},
      {"no samples asked for", 0, 0, 64, AVIERR_OK},
      {"a negative start", -1, 1, 64, AVIERR_BADPARAM},
      {"a negative count", 0, -1, 64, AVIERR_BADPARAM},
      {"a negative buffer size", 0, 1, -64, AVIERR_BADPARAM},
  };
  for (const Case& c : cases) {
    Bytes buffer(64, std::byte{0x44});
    LONG bytes = kGarbage, samples = kGarbage;
    EXPECT_EQ(AVIStreamRead(stream->get(), c.start, c.count, buffer.data(), c.size, &bytes, &samples),
              c.expected)
        << c.what;
    EXPECT_EQ(bytes, 0) << c.what;
    EXPECT_EQ(samples, 0) << c.what;
    // None of these calls may touch the buffer, not even the one that succeeds.
    EXPECT_EQ(buffer, Bytes(64, std::byte{0x44})) << c.what << ": the buffer";
  }
}

TEST_F(VideoReads, PassOnAnInjectedFault) {
  platform::faults::ScopedFaults faults;
  // The 2 picks the second call from here on. The third read works again, so the fault strikes
  // once and does no lasting harm to the stream.
  platform::faults::inject("AVIStreamRead", 2, AVIERR_FILEREAD);
  Bytes buffer(64);
  EXPECT_EQ(AVIStreamRead(stream->get(), 0, 1, buffer.data(), 64, nullptr, nullptr), AVIERR_OK);
  EXPECT_EQ(AVIStreamRead(stream->get(), 0, 1, buffer.data(), 64, nullptr, nullptr), AVIERR_FILEREAD)
      << "the second read";
  EXPECT_EQ(AVIStreamRead(stream->get(), 0, 1, buffer.data(), 64, nullptr, nullptr), AVIERR_OK);
}

// 16-bit stereo sound (4-byte samples) in chunks of 100, 1, 0 and 57 samples.
class SoundReads : public ::testing::Test {
 protected:
  // data collects the bytes of all chunks end to end: 100 + 1 + 0 + 57 = 158 samples, 632 bytes.
  // The tests compare reads with it without regard to where a chunk ends.
  void SetUp() override {
    AviWriter avi;
    const WAVEFORMATEX pcm = pcmFormat(2, 11025, 16);
    const int sound = avi.addStream(soundStream(pcm));
    for (const std::size_t samples : {100u, 1u, 0u, 57u}) {
      const Bytes chunk = pcmSound(pcm, samples, int(samples));
      avi.addChunk(sound, chunk);
      data.insert(data.end(), chunk.begin(), chunk.end());
    }
    avi.build().save(dir.file("sound.avi"));
    stream = std::make_unique<OpenStream>(dir.file("sound.avi"), streamtypeAUDIO);
    ASSERT_EQ(stream->result(), AVIERR_OK);
  }
  // Turns sample numbers into byte positions at 4 bytes a sample: samples 95 to 104 are bytes 380
  // to 419. The range must lie within data.
  Bytes samplesOfData(std::size_t first, std::size_t count) const {
    return Bytes(data.begin() + first * 4, data.begin() + (first + count) * 4);
  }

  const TempDir dir;
  const Library library;
  Bytes data;
  std::unique_ptr<OpenStream> stream;
};

TEST_F(SoundReads, RunAcrossChunksAsOneSequenceOfSamples) {
  EXPECT_EQ(AVIStreamLength(stream->get()), 158);
  EXPECT_EQ(stream->info().dwSampleSize, 4u);
  // Different steps put the borders between reads in different places. Steps of 7 do not divide
  // 158 and leave a last read of 4 samples; 158 takes everything at once.
  for (const LONG perRead : {1, 7, 100, 158}) {
    EXPECT_EQ(avitest::readAllBytes(stream->get(), perRead), data) << perRead << " samples a read";
  }
  Bytes buffer(40);
  LONG bytes = kGarbage, samples = kGarbage;
  // Takes 5 samples from the first chunk, the single one of the second and 4 from the last,
  // passing over the empty chunk between them.
  EXPECT_EQ(AVIStreamRead(stream->get(), 95, 10, buffer.data(), 40, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(samples, 10);
  EXPECT_EQ(bytes, 40);
  EXPECT_EQ(buffer, samplesOfData(95, 10)) << "samples 95 to 104, across three chunks";
}

TEST_F(SoundReads, TakeWholeSamplesThatFitTheBufferAndStopAtTheEnd) {
  struct Case {
    const char* what;
    LONG start, count, size;
    HRESULT expected;
    LONG bytes, samples;
  };
  // What is read is the least of the count, the samples left and the whole samples that fit. 40
  // bytes hold 10, 6 bytes hold 1, and from 150 only 8 are left, 32 bytes. When not even one fits,
  // bytes gives the 4 that a sample needs.
  const Case cases[] = {
      {"half the samples asked fit", 10, 20, 40, AVIERR_OK, 40, 10},
      {"a buffer of a sample and a half", 10, 20, 6, AVIERR_OK, 4, 1},
      {"a buffer smaller than a sample", 10, 20, 3, AVIERR_BUFFERTOOSMALL, 4, 0},
      {"more samples than are left", 150, 20, 400, AVIERR_OK, 32, 8},
      {"the last sample", 157, 1, 4, AVIERR_OK, 4, 1},
      {"at the end", 158, 1, 4, AVIERR_NODATA, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes buffer(std::size_t(c.size), std::byte{0x55});
    LONG bytes = kGarbage, samples = kGarbage;
    EXPECT_EQ(AVIStreamRead(stream->get(), c.start, c.count, buffer.data(), c.size, &bytes, &samples),
              c.expected)
        << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
    EXPECT_EQ(samples, c.samples) << c.what;
    if (c.expected == AVIERR_OK) {
      EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + bytes), samplesOfData(std::size_t(c.start), std::size_t(samples)))
          << c.what;
      // The rest of the buffer must still hold the filler, such as the last 2 bytes of the 6 when
      // one sample was read.
      EXPECT_EQ(Bytes(buffer.begin() + bytes, buffer.end()), Bytes(buffer.size() - std::size_t(bytes), std::byte{0x55}))
          << c.what << ": bytes past those read";
    }
  }
  LONG bytes = kGarbage, samples = kGarbage;
  // Without a buffer the size of 0 sets no limit. The 1000 asked for are cut to the 158 - 100 = 58
  // left, which take 232 bytes.
  EXPECT_EQ(AVIStreamRead(stream->get(), 100, 1000, nullptr, 0, &bytes, &samples), AVIERR_OK);
  EXPECT_EQ(samples, 58) << "a null buffer: the samples left";
  EXPECT_EQ(bytes, 232) << "a null buffer: their bytes";
}

TEST(SoundSampleSize, FollowsTheBlockSizeAndMakesChunksSamplesForVariableRate) {
  const TempDir dir;
  const Library library;
  // The chunks make 64 bytes, so 16 samples of 4 bytes. PCM follows its block size whatever the
  // header says. A compressed format whose header gives 0 has one sample per chunk, and its empty
  // chunk is not counted: 2, not 3. An empty video chunk, by contrast, is a sample.
  struct Case {
    const char* what;
    WORD tag;
    DWORD headerSampleSize;
    DWORD expectedSampleSize;
    LONG expectedLength;
  };
  // Chunks of 40, 0 and 24 bytes; blocks of 4 bytes.
  const Case cases[] = {
      {"PCM whose header agrees", WAVE_FORMAT_PCM, 4, 4, 16},
      {"PCM whose header gives 1", WAVE_FORMAT_PCM, 1, 4, 16},
      {"PCM whose header gives 0", WAVE_FORMAT_PCM, 0, 4, 16},
      {"compressed sound of fixed block size", 0x0055, 4, 4, 16},
      {"variable-rate compressed sound", 0x0055, 0, 0, 2},
  };
  for (const Case& c : cases) {
    AviWriter avi;
    WAVEFORMATEX format = pcmFormat(2, 8000, 16);
    format.wFormatTag = c.tag;
    // Only the sample size in the stream header and the format tag differ between cases; the block
    // size in the format stays 4.
    const int sound = avi.addStream(soundStream(format, {.sampleSize = c.headerSampleSize}));
    // The size also seeds the pattern, so each chunk can be recognised by its contents.
    for (int size : {40, 0, 24}) avi.addChunk(sound, patternBytes(std::size_t(size), size));
    avi.build().save(dir.file("sound.avi"));
    const OpenStream s(dir.file("sound.avi"), streamtypeAUDIO);
    ASSERT_EQ(s.result(), AVIERR_OK) << c.what;
    EXPECT_EQ(s.info().dwSampleSize, c.expectedSampleSize) << c.what;
    EXPECT_EQ(AVIStreamLength(s.get()), c.expectedLength) << c.what;
    if (c.expectedSampleSize == 0) {
      const std::vector<Bytes> chunks = avitest::readAllChunks(s.get());
      ASSERT_EQ(chunks.size(), 2u) << c.what;
      // The chunk of 24 bytes was written third but is the second sample, because the empty one is
      // passed over.
      EXPECT_EQ(chunks[1], patternBytes(24, 24)) << c.what << ": the second sample";
    }
  }
}

}  // namespace
