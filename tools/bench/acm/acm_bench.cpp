// What a decoded sound stream costs: the time to read a second of MP3, AAC
// and AC-3 sound through AVIMakeCompressedStream's stream, a video frame's
// worth at a time as the sound player reads it, against libavcodec decoding
// the same packets alone (read beforehand, padded, every frame received and
// dropped); and the heap that the stream adds over its source, for a
// track of ten seconds and one of two hours, read from its start and at
// places all over it. Passes run in turns; the medians are printed.
//   bench_acm [rounds]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "tests/platform/avifile/avifile_fixtures.h"
#include "sound_fixtures.h"
#include "tools/bench/common/median.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_acm: %s\n", what.c_str());
  std::exit(1);
}

// `sound` holds ffmpeg's encoder options, and `frequency` is the rate the clip is made with.
struct Track {
  const char* name;
  const char* sound;
  int frequency;
};

// main pairs these with its files and timings by index, so their order must not change in between.
// A track with another codec also needs a case in decodeAlone.
constexpr Track kTracks[] = {
    {"MP3 128 kb/s 44.1 kHz stereo", "-c:a libmp3lame -b:a 128k", 44100},
    {"AAC LC 128 kb/s 48 kHz stereo", "-c:a aac -b:a 128k", 48000},
    {"AC-3 192 kb/s 48 kHz stereo", "-c:a ac3 -b:a 192k", 48000},
};
// Length of each generated clip; twoHours divides by it to find how often to repeat the packets.
constexpr double kSeconds = 10;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Milliseconds per second of sound, reading 1/25 s at a time.
double throughStream(const std::filesystem::path& file) {
  const soundtest::DecodedSound sound(file);
  if (sound.result() != AVIERR_OK) fail("no decoded stream for " + file.string());
  // Counted in samples, not bytes: 1764 at 44100 Hz, 1920 at 48000 Hz.
  const LONG chunk = LONG(sound.pcm().nSamplesPerSec / 25);
  std::vector<BYTE> buffer(std::size_t(chunk) * sound.pcm().nBlockAlign);
  const LONG length = AVIStreamLength(sound.decoded());
  // The stream is open and the buffer allocated by now, so the time covers the reads alone.
  const auto start = Clock::now();
  for (LONG at = 0; at < length; at += chunk)
    AVIStreamRead(sound.decoded(), at, chunk, buffer.data(), LONG(buffer.size()), nullptr, nullptr);
  // Divides by the sound's own length, so that tracks of different rates compare: 20 ms for 441000
  // samples at 44100 Hz, which is 10 seconds, gives 2.
  return seconds(Clock::now() - start) * 1000 / (double(length) / sound.pcm().nSamplesPerSec);
}

// The same packets through libavcodec alone.
double decodeAlone(const std::filesystem::path& file) {
  const avitest::OpenStream stream(file, streamtypeAUDIO);
  const std::vector<avitest::Bytes> chunks = avitest::readAllChunks(stream.get());
  const avitest::Bytes format = stream.format();
  WAVEFORMATEX wave;
  // Copied out because the format is a plain byte sequence; the codec's own cbSize bytes follow
  // the structure and are used below.
  std::memcpy(&wave, format.data(), sizeof wave);
  // The last case takes every other tag as AC-3, which holds for the tracks in kTracks.
  const AVCodecID id = wave.wFormatTag == 0x55 ? AV_CODEC_ID_MP3 : wave.wFormatTag == 0xFF ? AV_CODEC_ID_AAC : AV_CODEC_ID_AC3;
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = int(wave.nSamplesPerSec);
  av_channel_layout_default(&context->ch_layout, wave.nChannels);
  if (wave.cbSize > 0) {
    // Allocated with av_mallocz because avcodec_free_context frees it. The zeroed padding is
    // required, as libavcodec's readers may run past the end of the data.
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(wave.cbSize + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context->extradata, format.data() + sizeof wave, wave.cbSize);
    context->extradata_size = wave.cbSize;
  }
  if (avcodec_open2(context, codec, nullptr) < 0) fail("libavcodec does not open the decoder");
  std::vector<AVPacket*> packets;
  for (const avitest::Bytes& chunk : chunks) {
    AVPacket* packet = av_packet_alloc();
    // Allocates the padding that decoders need as well. Filling all packets before the clock
    // starts keeps allocation and copying out of the time.
    av_new_packet(packet, int(chunk.size()));
    std::memcpy(packet->data, chunk.data(), chunk.size());
    packets.push_back(packet);
  }
  AVFrame* frame = av_frame_alloc();
  std::int64_t samples = 0;
  const auto start = Clock::now();
  for (AVPacket* packet : packets) {
    // A packet may yield no frame, one or several. Receiving until the decoder has none left makes
    // room for the next packet.
    avcodec_send_packet(context, packet);
    while (avcodec_receive_frame(context, frame) == 0) samples += frame->nb_samples;
  }
  const double elapsed = seconds(Clock::now() - start);
  av_frame_free(&frame);
  for (AVPacket* packet : packets) av_packet_free(&packet);
  avcodec_free_context(&context);
  // Divides by the samples that really came out, not by the clip's nominal length, as a codec may
  // add or hold back some. nb_samples counts one channel, so the channel count plays no part.
  return elapsed * 1000 / (double(samples) / wave.nSamplesPerSec);
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

// Heap bytes that the decoded stream holds beyond its source's, at its
// largest over reads from the start and at a hundred places.
std::size_t heapAdded(const std::filesystem::path& file) {
  PAVISTREAM source = nullptr;
  if (AVIStreamOpenFromFileA(&source, file.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr) != AVIERR_OK)
    fail("the track does not open");
  // Taken once the source is open, so that its own memory is not counted.
  const std::size_t before = heapInUse();
  std::size_t largest = 0;
  {
    LONG size = 0;
    // The first call, without a buffer, only asks for the size; the second fills the format. The
    // vector's size is kept from going negative if the first call fails.
    AVIStreamReadFormat(source, 0, nullptr, &size);
    std::vector<BYTE> format(std::size_t(std::max<LONG>(size, 0)));
    AVIStreamReadFormat(source, 0, format.data(), &size);
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    // Only the format tag is fixed to PCM; the ACM fills in the rate, channels and sample size
    // that suit the source.
    acmFormatSuggest(nullptr, reinterpret_cast<LPWAVEFORMATEX>(format.data()), &pcm, sizeof pcm,
                     ACM_FORMATSUGGESTF_WFORMATTAG);
    // A PCM format as the target makes AVIMakeCompressedStream decode. The options only point at
    // pcm, so it must outlive the call.
    AVICOMPRESSOPTIONS options{streamtypeAUDIO, 0, 0, 0, 0, 0, &pcm, sizeof pcm, nullptr, 0, 0};
    PAVISTREAM decoded = nullptr;
    if (AVIMakeCompressedStream(&decoded, source, &options, nullptr) != AVIERR_OK) fail("no decoded stream");
    std::vector<BYTE> buffer(pcm.nAvgBytesPerSec / 25);
    // From bytes back to samples: 16-bit stereo at 44100 Hz has 176400 bytes a second, so 7056 in
    // the buffer and 1764 samples a read.
    const LONG chunk = LONG(buffer.size() / pcm.nBlockAlign);
    const LONG length = AVIStreamLength(decoded);
    // Stops after ten seconds of sound, so that the long track gets the same sequential reads as
    // the short one and not two hours of them.
    for (LONG at = 0; at < std::min<LONG>(length, LONG(pcm.nSamplesPerSec) * 10); at += chunk) {
      AVIStreamRead(decoded, at, chunk, buffer.data(), LONG(buffer.size()), nullptr, nullptr);
      // Measured after each read, because a buffer may grow and shrink again before the loop ends.
      largest = std::max(largest, heapInUse() - before);
    }
    for (int place = 0; place < 100; ++place) {
      // Steps through the track in hundredths, from 0 to 99. The product needs 64 bits: two hours
      // at 48000 Hz are 345600000 samples, and 99 times that exceeds a LONG.
      AVIStreamRead(decoded, LONG(std::int64_t(length) * place / 100), chunk, buffer.data(), LONG(buffer.size()),
                    nullptr, nullptr);
      largest = std::max(largest, heapInUse() - before);
    }
    // Released before the source it was made from, and only after the last measurement.
    AVIStreamRelease(decoded);
  }
  AVIStreamRelease(source);
  return largest;
}

// Two hours of the track's packets over and over, in a file of their own.
std::filesystem::path twoHours(const testsupport::TempDir& dir, const std::filesystem::path& file) {
  // Repeats the encoded packets instead of encoding two hours of sound, which keeps the format and
  // the packet sizes those of the short track.
  const avitest::OpenStream stream(file, streamtypeAUDIO);
  const std::vector<avitest::Bytes> packets = avitest::readAllChunks(stream.get());
  const AVISTREAMINFOA info = stream.info();
  testsupport::AviWriter avi;
  const int sound = avi.addStream(
      testsupport::StreamSpec{streamtypeAUDIO, {.scale = info.dwScale, .rate = info.dwRate, .sampleSize = 0}, stream.format()});
  // 7200 / 10 = 720 passes over the packets.
  const int repeats = int(7200 / kSeconds);
  for (int r = 0; r < repeats; ++r)
    for (const avitest::Bytes& packet : packets) avi.addChunk(sound, packet);
  const auto path = dir.file("two-hours.avi");
  avi.build({.index = testsupport::Index::openDml}).save(path);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // Five rounds by default. Text that is not a number reads as 0 and is raised to 1, so that the
  // medians always have a value.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Comes before any other AVIFile call, and AVIFileExit at the end balances it.
  AVIFileInit();
  const testsupport::TempDir dir;
  std::vector<std::filesystem::path> files;
  // Names the files track0.avi, track1.avi and so on, in the order of kTracks.
  for (const Track& track : kTracks)
    files.push_back(soundtest::soundClip(dir, "track" + std::to_string(files.size()) + ".avi", track.sound, 2,
                                         track.frequency, kSeconds));
  std::vector<std::vector<double>> viewMs(files.size()), aloneMs(files.size());
  // Each round times both ways on each track, so that a slow spell of the machine falls on both
  // sides of the ratio and not on one alone.
  for (int round = 0; round < rounds; ++round)
    for (std::size_t i = 0; i < files.size(); ++i) {
      viewMs[i].push_back(throughStream(files[i]));
      aloneMs[i].push_back(decodeAlone(files[i]));
    }
  std::printf("decoding a second of sound, median of %d rounds:\n", rounds);
  std::printf("  %-32s %14s %14s %7s\n", "track", "stream ms", "libavcodec ms", "ratio");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const double view = bench::median(viewMs[i]);
    const double alone = bench::median(aloneMs[i]);
    // A ratio above 1 is the stream's extra cost: 3 ms against 2 ms prints 1.50.
    std::printf("  %-32s %14.3f %14.3f %7.2f\n", kTracks[i].name, view, alone, view / alone);
  }
  std::printf("heap the decoded stream adds over its source:\n");
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Comparing the two figures in a row shows whether memory grows with the track's length.
    std::printf("  %-32s 10 s: %7.1f KiB", kTracks[i].name, double(heapAdded(files[i])) / 1024);
    const auto longTrack = twoHours(dir, files[i]);
    std::printf("   2 h: %7.1f KiB\n", double(heapAdded(longTrack)) / 1024);
    // twoHours uses the same file name for every track; removing the file also keeps just one long
    // track on disk at a time.
    std::filesystem::remove(longTrack);
  }
  AVIFileExit();
  return 0;
}
