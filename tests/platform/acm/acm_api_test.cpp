// The audio compression manager's calls through a stream's life: formats it
// takes and suggests, headers, sizes and conversions by hand, error codes.
#include <gtest/gtest.h>

#include <cstring>

#include "msacm.h"
#include "platform/win32/fault_injection.h"
#include "sound_fixtures.h"

namespace {

// An IMA ADPCM format: mono, 512-byte blocks of 1017 samples.
struct ImaFormat {
  // The last three numbers are the block size in bytes, the bits per sample and the count of extra
  // bytes, which covers the WORD below. A block holds 1 + (512 - 4) * 2 = 1017 samples, and 22050
  // * 512 / 1017, rounded down, gives the 11100 bytes per second.
  WAVEFORMATEX header{0x11, 1, 22050, 11100, 512, 4, 2};
  WORD samplesPerBlock = 1017;
};

// The block size and byte rate follow from the other two values: 22050 mono gives 2 and 44100,
// 44100 stereo gives 4 and 176400. No extra bytes follow, so the last field is 0.
WAVEFORMATEX pcm16(DWORD frequency, WORD channels) {
  return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, frequency, frequency * channels * 2u, WORD(channels * 2), 16, 0};
}

// The pointer leads to the whole ImaFormat, extra WORD included, so the object must outlive every
// call that uses it.
LPWAVEFORMATEX asWave(ImaFormat& format) { return &format.header; }

TEST(AcmFormatSuggest, GivesThePcmItDecodesToKeepingWhatTheCallerFixed) {
  platform::faults::ScopedFaults faults;
  ImaFormat ima;
  WAVEFORMATEX out;
  // The filler makes the memcmp below meaningful: a field that the call left unwritten would still
  // hold 0xAB and break the comparison.
  std::memset(&out, 0xAB, sizeof out);
  out.wFormatTag = WAVE_FORMAT_PCM;
  ASSERT_EQ(acmFormatSuggest(nullptr, asWave(ima), &out, sizeof out, ACM_FORMATSUGGESTF_WFORMATTAG),
            MMSYSERR_NOERROR);
  const WAVEFORMATEX expected = pcm16(22050, 1);
  EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0) << "16-bit PCM at the source's rate and channels";
  // The structure still holds the first answer, and the flags now fix only these two fields. The
  // block size must be worked out anew: 2 channels * 8 bits / 8 = 2 bytes.
  out.nChannels = 2;
  out.wBitsPerSample = 8;
  ASSERT_EQ(acmFormatSuggest(nullptr, asWave(ima), &out, sizeof out,
                             ACM_FORMATSUGGESTF_NCHANNELS | ACM_FORMATSUGGESTF_WBITSPERSAMPLE),
            MMSYSERR_NOERROR);
  EXPECT_EQ(out.nChannels, 2);
  EXPECT_EQ(out.wBitsPerSample, 8);
  EXPECT_EQ(out.nBlockAlign, 2);
  EXPECT_EQ(out.nSamplesPerSec, 22050u);

  WAVEFORMATEX pcm = pcm16(44100, 2);
  WAVEFORMATEX unknown{0x7777, 2, 44100, 10000, 1, 0, 0};
  // Copying the header alone is enough here, because the call is expected to refuse the format for
  // its channel count.
  WAVEFORMATEX nineChannels = ima.header;
  nineChannels.nChannels = 9;
  struct Case {
    const char* name;
    LPWAVEFORMATEX source;
    DWORD bytes;
    DWORD flags;
    MMRESULT expected;
  } cases[] = {
      {"PCM, which needs no converter", &pcm, sizeof out, 0, ACMERR_NOTPOSSIBLE},
      {"a tag no converter knows", &unknown, sizeof out, 0, ACMERR_NOTPOSSIBLE},
      {"nine channels", &nineChannels, sizeof out, 0, ACMERR_NOTPOSSIBLE},
      {"no room for the format", asWave(ima), sizeof out - 1, 0, MMSYSERR_INVALPARAM},
      {"no source", nullptr, sizeof out, 0, MMSYSERR_INVALPARAM},
      {"an unknown flag", asWave(ima), sizeof out, 0x1, MMSYSERR_INVALFLAG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(acmFormatSuggest(nullptr, c.source, &out, c.bytes, c.flags), c.expected) << c.name;
  // With the tag flag set, the caller's tag is a demand, so the call has to refuse rather than
  // replace it with PCM.
  out.wFormatTag = 0x55;
  EXPECT_EQ(acmFormatSuggest(nullptr, asWave(ima), &out, sizeof out, ACM_FORMATSUGGESTF_WFORMATTAG),
            ACMERR_NOTPOSSIBLE) << "a destination tag other than PCM";
  platform::faults::inject("acmFormatSuggest", 1, HRESULT(ACMERR_NOTPOSSIBLE));
  EXPECT_EQ(acmFormatSuggest(nullptr, asWave(ima), &out, sizeof out, 0), ACMERR_NOTPOSSIBLE) << "injected";
}

// One stream through its life: open, size, prepare, convert block by block
// and at the end, unprepare, close; and the codes of each step out of turn.
TEST(AcmStream, ConvertsBlocksThroughAPreparedHeaderAndRefusesCallsOutOfTurn) {
  platform::faults::ScopedFaults faults;
  ImaFormat ima;
  WAVEFORMATEX out = pcm16(22050, 1);
  // A query only asks whether the conversion is possible, so it needs no place to put a handle.
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, asWave(ima), &out, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
            MMSYSERR_NOERROR) << "a query";
  // The handle starts as a non-null value, so the null check after the refused open proves that
  // the call itself cleared it.
  HACMSTREAM stream = reinterpret_cast<HACMSTREAM>(std::uintptr_t{0xBAD});
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, asWave(ima), &out, nullptr, 1, 0, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(stream, nullptr) << "a callback";
  ASSERT_EQ(acmStreamOpen(&stream, nullptr, asWave(ima), &out, nullptr, 0, 0, 0), MMSYSERR_NOERROR);

  DWORD bytes = 0;
  // The size is only a lower bound for the test, since the manager may ask for more: four blocks
  // need at least 4 * 1017 * 2 = 8136 bytes.
  ASSERT_EQ(acmStreamSize(stream, 512 * 4, &bytes, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
  EXPECT_GE(bytes, 4u * 1017 * 2) << "room for four blocks";
  DWORD unused = 0;
  EXPECT_EQ(acmStreamSize(stream, 512, &unused, 0x8), MMSYSERR_INVALFLAG);

  // Four whole blocks and a fifth of 100 bytes, 2148 in all.
  std::vector<BYTE> source(512 * 4 + 100);
  // 512 * 37 is a multiple of 256, so the first term alone would repeat in each block; i / 512
  // shifts each block by one.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = BYTE(i * 37 + i / 512);
  // A mono IMA block opens with a 16-bit sample, a step index that may not pass 88, and a reserved
  // zero byte. The fifth round sets the header of the short block at 2048.
  for (std::size_t block = 0; block < 5; ++block) {  // step indexes in range
    source[block * 512 + 2] = 10;
    source[block * 512 + 3] = 0;
  }
  std::vector<BYTE> destination(bytes);
  // The two lengths given here, 2148 source bytes and the suggested destination size, are the ones
  // that preparing fixes as upper limits for later conversions.
  ACMSTREAMHEADER header{sizeof header, 0, source.data(), DWORD(source.size()), 0, destination.data(),
                         DWORD(destination.size()), 0};
  EXPECT_EQ(acmStreamConvert(stream, &header, 0), ACMERR_UNPREPARED) << "before it is prepared";
  ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(header.fdwStatus, ACMSTREAMHEADER_STATUSF_PREPARED);
  // The refused close must leave the stream usable, as the steps below go on with it.
  EXPECT_EQ(acmStreamClose(stream, 0), ACMERR_BUSY) << "with a header prepared";

  // With BLOCKALIGN the converter takes 2148 / 512 = 4 blocks and leaves the last 100 bytes to the
  // caller.
  ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START),
            MMSYSERR_NOERROR);
  EXPECT_EQ(header.cbSrcLengthUsed, 512u * 4) << "whole blocks only";
  EXPECT_EQ(header.cbDstLengthUsed, 4u * 1017 * 2) << "four blocks' samples";
  EXPECT_NE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, 0u);
  // The last 100 bytes, a block cut short by the end of the track.
  std::memmove(source.data(), source.data() + 512 * 4, 100);
  // A shorter length is allowed without preparing again, as the buffer is the same and 100 lies
  // within the prepared 2148.
  header.cbSrcLength = 100;
  // Leaving out BLOCKALIGN and passing END lets the short block through.
  ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_END), MMSYSERR_NOERROR);
  EXPECT_EQ(header.cbSrcLengthUsed, 100u);
  // The block header gives one sample and the other 96 bytes give two each: 193 samples, 386
  // bytes.
  EXPECT_EQ(header.cbDstLengthUsed, (1u + (100 - 4) * 2) * 2) << "as far as the cut block goes";

  header.cbDstLength = DWORD(destination.size() + 1);
  EXPECT_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_INVALPARAM) << "beyond what was prepared";
  // The valid length comes back so that the next two calls can fail only for the injected fault
  // and the unknown flag.
  header.cbDstLength = DWORD(destination.size());
  platform::faults::inject("acmStreamConvert", 1, HRESULT(MMSYSERR_ERROR));
  EXPECT_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_ERROR) << "injected";
  // The fault was injected for one call, so this one reaches the flag check.
  EXPECT_EQ(acmStreamConvert(stream, &header, 0x1000), MMSYSERR_INVALFLAG);

  ASSERT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), ACMERR_UNPREPARED) << "twice";
  ASSERT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
  // The closed handle is passed on purpose: each call must recognise it as stale and report it.
  EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE) << "closed";
  EXPECT_EQ(acmStreamSize(stream, 512, &bytes, 0), MMSYSERR_INVALHANDLE) << "closed";
  EXPECT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_INVALHANDLE) << "closed";
}

// A destination smaller than a packet makes what fits; the rest comes out
// with the next calls, nothing lost, nothing doubled.
TEST(AcmStream, ADestinationTooSmallForAFrameGetsTheRestOnTheNextCalls) {
  const testsupport::TempDir dir;
  AVIFileInit();
  const auto file = soundtest::soundClip(dir, "ac3.avi", "-c:a ac3", 2, 48000, 1);
  soundtest::Samples whole;
  {
    // The inner scope releases the sound's streams before AVIFileExit ends the library.
    const soundtest::DecodedSound sound(file);
    ASSERT_EQ(sound.result(), AVIERR_OK);
    whole = sound.readAll(48000);
    WAVEFORMATEX format = sound.sourceFormat();
    WAVEFORMATEX out = pcm16(48000, 2);
    HACMSTREAM stream = nullptr;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &format, &out, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    std::vector<BYTE> packet(4096);
    LONG bytes = 0;
    ASSERT_EQ(AVIStreamRead(sound.source(), 0, 1, packet.data(), LONG(packet.size()), &bytes, nullptr), AVIERR_OK);
    // If each call fills the buffer, the packet's 3072 values come out as 1000, 1000, 1000 and 72.
    std::vector<std::int16_t> made(1000);  // 500 frames of a 1536-frame packet
    ACMSTREAMHEADER header{sizeof header, 0, packet.data(), DWORD(bytes), 0,
                           reinterpret_cast<LPBYTE>(made.data()), DWORD(made.size() * 2), 0};
    ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
    soundtest::Samples got;
    // The limit of eight calls ends the loop even when the converter stops making sound.
    for (int call = 0; call < 8 && got.size() < 1536 * 2; ++call) {
      ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_END), MMSYSERR_NOERROR);
      got.insert(got.end(), made.begin(), made.begin() + header.cbDstLengthUsed / 2);
      // What it did not take goes again, from the block's start.
      std::memmove(packet.data(), packet.data() + header.cbSrcLengthUsed, header.cbSrcLength - header.cbSrcLengthUsed);
      // Once the packet is used up this reaches 0, and further calls can only bring out samples
      // the converter still holds.
      header.cbSrcLength -= header.cbSrcLengthUsed;
    }
    EXPECT_EQ(got.size(), 1536u * 2) << "the packet's frames";
    // The packet is the first of the track, so its sound must equal the beginning of the whole
    // decode.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << "the packet's sound";
    acmStreamUnprepareHeader(stream, &header, 0);
    acmStreamClose(stream, 0);
  }
  AVIFileExit();
}

}  // namespace
