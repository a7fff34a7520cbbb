// What the probe reports about files: the player the
// Open command gives each, the streams with their indexes and repairs, the
// output format for each display, the player's timing; its exit statuses.
#include <algorithm>
#include <cstring>

#include "probe_fixture.h"

using namespace probetest;
using nlohmann::json;

namespace {

// One channel of 16-bit samples at 8000 Hz makes a block of 2 bytes and 16000 bytes a second. Byte
// and sample counts expected further down follow from these numbers, so a change here changes them
// too.
const WAVEFORMATEX kMono8k = testsupport::pcmFormat(1, 8000, 16);

// Starts from a PCM format and overwrites what would still describe PCM: tag 0x55 is MP3,
// compressed sound has no fixed sample width, so the bits are 0, and 2000 bytes a second is 16
// kbit/s. Channels and sample rate stay as they were.
WAVEFORMATEX mp3Format() {
  WAVEFORMATEX format = testsupport::pcmFormat(1, 8000, 16);
  format.wFormatTag = 0x55;
  format.wBitsPerSample = 0;
  format.nBlockAlign = 1;
  format.nAvgBytesPerSec = 2000;
  return format;
}

// Builds the failure list as the probe prints it. The position decides the player: text 0 belongs
// to CAviSoundPlayer, a later one to CAviPlayer, so a case must list its texts in the order the
// players are tried.
json messages(const std::vector<std::string>& texts) {
  // Made an array explicitly, because a default json is null, and null does not equal the empty
  // array expected of a file that opens at the first attempt.
  json out = json::array();
  for (std::size_t i = 0; i < texts.size(); ++i)
    out.push_back({{"player", i == 0 ? "CAviSoundPlayer" : "CAviPlayer"}, {"message", texts[i]}});
  return out;
}

// Probes the files of every case in one run, in order, and checks each
// case against its file's object.
template <typename Case, std::size_t N, typename Check>
void probeEach(const Case (&cases)[N], int status, Check check) {
  // A case type needs a `name` for the trace and a `path` to probe. The status given is that of
  // the whole run, so the cases of one table share it.
  std::vector<std::string> arguments{"--json"};
  for (const Case& c : cases) arguments.push_back(c.path);
  const ProbeRun run = runProbe(arguments);
  EXPECT_EQ(run.status, status) << run.err;
  const auto objects = run.objects();
  // The fatal check comes before the loop, which indexes `objects` up to N; with fewer objects it
  // would read past the end. ASSERT returns from the function, which is why this one returns void.
  ASSERT_EQ(objects.size(), N) << run.out << run.err;
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(objects[i]["file"], cases[i].path);
    // A fatal assertion inside `check` leaves that call alone, so the remaining files are still
    // compared.
    check(cases[i], objects[i]);
  }
}

// The run as a whole ends with status 1 because some of its files get no player, yet it must still
// give one object per case, in the order of the arguments.
TEST_F(ProbeTest, EachFileGetsThePlayerOfTheOpenCommandAndAMalformedOneDoesNotStopTheRest) {
  // The two reader fields default to JSON null, which is what a file the reader accepts must
  // report. A row that leaves them out, such as "sound only", therefore checks that the reader had
  // no complaint even though no player took the file.
  struct Case {
    std::string name;
    std::string path;
    json player;
    std::vector<std::string> failures;
    json readerProblem = nullptr;
    json readerResult = nullptr;
  };
  // A directory with an .avi name, so that the refusal has to come from what the path is and not
  // from its extension.
  const std::string folder = file("folder.avi");
  std::filesystem::create_directory(folder);
  // Two equal texts, because both players are tried and both fail alike.
  const std::vector<std::string> notFound{"AVI-File not found", "AVI-File not found"};
  const Case cases[] = {
      {"sound and video", writeClip("both.avi", {.sound = kMono8k}), "CAviSoundPlayer", {}},
      {"malformed", writeBytes("malformed.avi", testsupport::patternBytes(3000, 1)), nullptr, notFound,
       "not an AVI file", "AVIERR_BADFORMAT"},
      // The reader's reason, with the system's; the user's message stays the same.
      {"missing", file("missing.avi"), nullptr, notFound,
       "the file cannot be opened: No such file or directory", "AVIERR_FILEOPEN"},
      {"a folder", folder, nullptr, notFound, "not a regular file", "AVIERR_FILEOPEN"},
      {"video only", writeClip("video.avi", {}), "CAviPlayer", {"Soundstream in AVI-File not found"}},
      {"sound only", writeClip("sound.avi", {.sound = kMono8k, .video = false}), nullptr, notFound},
      {"no decompressor", writeClip("zzzz.avi", {.compression = mmioFOURCC('Z', 'Z', 'Z', 'Z')}),
       nullptr, {"AVI Init failed", "AVI Init failed"}},
      {"sound the device refuses", writeClip("mp3.avi", {.sound = mp3Format()}), "CAviPlayer",
       {"InitSound failed for AVI-File"}},
  };
  probeEach(cases, 1, [](const Case& c, const json& got) {
    // The reader's own reason is checked apart from the players' messages: "missing" and "a
    // folder" differ here while their failures are the same.
    EXPECT_EQ(got["reader"]["problem"], c.readerProblem);
    EXPECT_EQ(got["reader"]["result"], c.readerResult);
    EXPECT_EQ(got["player"], c.player);
    EXPECT_EQ(got["failures"], messages(c.failures));
    // The user sees a message only when no player is left, and then it is the last failure. "video
    // only" has a failure but ends with CAviPlayer, so its message is null. A case with a null
    // player must list at least one failure, since back() needs an element.
    const json shown = c.player.is_null() ? json(c.failures.back()) : json(nullptr);
    EXPECT_EQ(got["message"], shown) << "what the user sees";
    // A decompressor is reported exactly when a player was found.
    EXPECT_EQ(got["decompressor"].is_null(), c.player.is_null());
  });
}

TEST_F(ProbeTest, PrintsTheFactsAsText) {
  const std::string video = writeClip("video.avi", {});
  const std::string malformed = writeBytes("malformed.avi", testsupport::patternBytes(3000, 1));
  // Both files go through one run with --play, so the text also shows that a refused file gets no
  // stream, output or play lines.
  const ProbeRun run = runProbe({"--play", video, malformed});
  EXPECT_EQ(run.status, 1);
  // The sizes follow from the 32 x 24 picture: 32 * 24 * 3 = 2304 bytes in the file at 24 bits,
  // and 32 * 24 * 4 = 3072 bytes on the 32-bit display.
  const std::string expected[] = {
      video + "\n  stream 0: video, handler none, index idx1\n"
              "    format: compression BI_RGB, 32 x 24, 24 bits, 0 palette entries\n"
              "    info: rate 10, scale 1, length 10, initial frames 0, suggested buffer 2304,"
              " format changes 0\n"
              "  player: CAviPlayer\n"
              "    CAviSoundPlayer failed: \"Soundstream in AVI-File not found\"\n"
              "  decompressor: ffmpeg\n"
              "  output: 32 bits, BI_BITFIELDS, masks 0xFF0000 0x00FF00 0x0000FF 0x000000,"
              " 32 x 24, image 3072 bytes\n"
              "  timing: frame period 100 ms, 10 whole frames per second\n"
              "  play: one pass, 999 ms; frames: 10 decoded, 0 without a picture, 0 failed;"
              " sound: 0 bytes written, 0 bytes of silence\n",
      malformed + "\n  file: refused by the reader: not an AVI file (AVIERR_BADFORMAT)\n"
                  "  player: none; the user sees \"AVI-File not found\"\n",
  };
  // Each block is searched for on its own, so a block must match to the letter, while the order of
  // the blocks and any text around them are left open.
  for (const std::string& block : expected)
    EXPECT_NE(run.out.find(block), std::string::npos) << "missing:\n" << block << "in:\n" << run.out;
}

// Bytes of a file with every idx1 entry's offset pointing nowhere.
Bytes withBrokenIdx1(const testsupport::AviImage& image) {
  // Works on a copy, so the image passed in stays whole. It needs an image whose idx1 chunk is the
  // last thing in the file, because the loop below runs to the end of the bytes.
  Bytes bytes = image.bytes;
  const std::byte tag[] = {std::byte('i'), std::byte('d'), std::byte('x'), std::byte('1')};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
  // The first 8 bytes are the chunk's tag and size. An entry is 16 bytes: chunk id, flags, offset,
  // length. Bytes 8 to 11 are the offset, which becomes 0x7F7F7F7F, about 2 GB and far beyond the
  // clip; ids and lengths stay believable.
  for (auto entry = at + 8; entry + 16 <= bytes.end(); entry += 16)
    std::fill(entry + 8, entry + 12, std::byte{0x7F});
  return bytes;
}

// Bytes of a file whose idx1 keeps its first `kept` entries, as a writer
// stopped early leaves it.
Bytes withShortIdx1(const testsupport::AviImage& image, std::uint32_t kept) {
  Bytes bytes = image.bytes;
  const std::byte tag[] = {std::byte('i'), std::byte('d'), std::byte('x'), std::byte('1')};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
  // Keeps the 8-byte chunk header and `kept` entries of 16 bytes; 6 entries leave 96 bytes of
  // index. `at` lies before the erased range, so it stays valid for the write below.
  bytes.erase(at + 8 + kept * 16, bytes.end());
  const auto put32 = [](auto where, std::uint32_t value) { std::memcpy(&*where, &value, 4); };
  // The chunk size must shrink with the entries, or the idx1 header would claim bytes that are
  // gone.
  put32(at + 4, kept * 16);
  // The RIFF size at offset 4 counts what follows the first 8 bytes, so it is computed after the
  // erase. Left at its old value, the file would look cut off and the reader would report a file
  // repair, where the case expects none.
  put32(bytes.begin() + 4, std::uint32_t(bytes.size() - 8));
  return bytes;
}

// Bytes of a file whose OpenDML super indexes list the first RIFF part's
// standard index alone.
Bytes withFirstPartIndexedOnly(const testsupport::AviImage& image) {
  // Only a count is overwritten and no bytes are removed, so no chunk or RIFF size needs
  // adjusting. The later entries stay in the super index but are no longer counted.
  Bytes bytes = image.bytes;
  const std::byte tag[] = {std::byte('i'), std::byte('n'), std::byte('d'), std::byte('x')};
  const std::uint32_t one = 1;
  // There is one super index per stream, so the search goes on after a match; the ++at steps off
  // the tag just found, which would otherwise be found again. Past the 8-byte chunk header come 4
  // bytes of entry size and index type, then the count.
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), std::begin(tag), std::end(tag))) != bytes.end();
       ++at)
    std::memcpy(&*(at + 8 + 4), &one, 4);  // the entries in use
  return bytes;
}

TEST_F(ProbeTest, NamesTheIndexEachStreamUsesAndTheReadersRepairs) {
  const ClipSpec plain{.sound = kMono8k};
  ClipSpec openDml = plain;
  // The ten frames hold 23040 bytes of picture and 16000 of sound, well over 20000, so the movie
  // has to be split into several RIFF parts.
  openDml.layout = {.index = testsupport::Index::openDml, .riffPartBytes = 20000};
  ClipSpec noIndex = plain;
  noIndex.layout.index = testsupport::Index::none;
  ClipSpec longHeader = plain;
  // The clip still has 10 frames; only the header claims 12.
  longHeader.videoHeader.length = 12;
  ClipSpec shortSoundFormat = plain;
  // 16 bytes end before the cbSize field of WAVEFORMATEX, which is 18 bytes long.
  shortSoundFormat.soundFormatBytes = 16;
  // The count is what the index misses of a stream's ten chunks: 3 indexed leave 7. Where the
  // first OpenDML part ends with the sixth video chunk, video has 6 indexed and 4 missing, sound 5
  // and 5.
  const auto stopsShort = [](const std::string& index, int chunks) {
    return index + " stops short: " + std::to_string(chunks) +
           " chunk(s) after its last found by a scan of the movie data";
  };
  testsupport::AviImage truncated = clipImage(plain);
  // Of the 5000 bytes, idx1 takes 8 + 20 * 16 = 328 and the last frame's chunks take 2312 + 1608 =
  // 3920 with their headers. The other 752 come out of the sound chunk before, 376 samples, so the
  // sound keeps 8000 - 800 - 376 = 6824 samples.
  truncated.bytes.resize(truncated.bytes.size() - 5000);

  // `index` is a single value because both streams of a file are expected to use the same kind of
  // index; the repairs are listed per stream.
  struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> fileRepairs;
    const char* index;
    std::vector<std::string> videoRepairs;
    std::vector<std::string> soundRepairs;
  };
  const Case cases[] = {
      {"idx1", writeClip("idx1.avi", plain), {}, "idx1", {}, {}},
      {"OpenDML in parts", writeClip("odml.avi", openDml), {}, "opendml", {}, {}},
      {"no index", writeClip("none.avi", noIndex), {}, "scan", {}, {}},
      // Entries for the first three frames' video and sound chunks.
      {"idx1 stopped short", writeBytes("stopped.avi", withShortIdx1(clipImage(plain), 6)), {}, "idx1",
       {stopsShort("idx1", 7)}, {stopsShort("idx1", 7)}},
      // The first part ends with the sixth frame's video chunk.
      {"OpenDML stopped after the first part",
       writeBytes("stopped-odml.avi", withFirstPartIndexedOnly(clipImage(openDml))), {}, "opendml",
       {stopsShort("its OpenDML index", 4)}, {stopsShort("its OpenDML index", 5)}},
      {"broken idx1", writeBytes("broken.avi", withBrokenIdx1(clipImage(plain))), {}, "scan",
       {"idx1 gives none of its chunks"}, {"idx1 gives none of its chunks"}},
      {"header longer than the file", writeClip("long.avi", longHeader), {}, "idx1",
       {"length 12 in the header, 10 samples in the file"}, {}},
      {"16-byte sound format", writeClip("short.avi", shortSoundFormat), {}, "idx1", {},
       {"format of 16 bytes widened to 18"}},
      // The cut takes idx1, the last frame's chunks and part of the sound chunk
      // before them, whose bytes that are left still play.
      {"truncated", writeBytes("cut.avi", truncated.bytes),
       {"the file ends 5000 bytes before its RIFF chunk does: read as far as it goes"}, "scan",
       {"length 10 in the header, 9 samples in the file"},
       {"length 8000 in the header, 6824 samples in the file"}},
  };
  // Status 0 for the run: a file that had to be repaired still counts as one that plays.
  probeEach(cases, 0, [](const Case& c, const json& got) {
    EXPECT_EQ(got["reader"]["repairs"], json(c.fileRepairs));
    // Fatal, because the lines below index stream 0 as the video and stream 1 as the sound.
    ASSERT_EQ(got["streams"].size(), 2u);
    for (const json& stream : got["streams"]) EXPECT_EQ(stream["index"], c.index);
    EXPECT_EQ(got["streams"][0]["repairs"], json(c.videoRepairs));
    EXPECT_EQ(got["streams"][1]["repairs"], json(c.soundRepairs));
  });
}

// Changes the tag alone; the other fields still describe 16-bit PCM. That suffices to test naming,
// which must follow the tag.
WAVEFORMATEX taggedFormat(WORD tag) {
  WAVEFORMATEX format = kMono8k;
  format.wFormatTag = tag;
  return format;
}

// The file with the sub-format of its extensible sound format no longer one
// that stands for a format tag.
Bytes withForeignSubFormat(const std::string& path) {
  Bytes bytes = readBytes(path);
  // These are bytes 4 to 11 of the sub-format GUID that wraps a plain format tag; the tag itself
  // sits in the bytes before them. Changing one byte here leaves the tag readable but takes the
  // GUID out of that family, so the probe must not name the format by it.
  const std::byte tail[] = {std::byte(0x00), std::byte(0x00), std::byte(0x10), std::byte(0x00),
                            std::byte(0x80), std::byte(0x00), std::byte(0x00), std::byte(0xAA)};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tail), std::end(tail));
  if (at != bytes.end()) at[2] = std::byte(0x11);
  return bytes;
}

TEST_F(ProbeTest, NamesEachSoundFormatWithItsTag) {
  // The video is uncompressed and the same throughout, 5 frames of 32 x 24; only the sound options
  // vary.
  const auto encoded = [this](const std::string& name, const std::string& sound) {
    return ffmpegClip(name, "-c:v rawvideo -pix_fmt bgr24 -c:a " + sound, 32, 24, 5);
  };
  struct Case {
    std::string path;
    const char* name;
  };
  // The rows are evaluated in order, and the last one depends on it: it reads pcm24x6.avi, which
  // the second row has written by then. Formats marked 0xFFFE are extensible, and their name comes
  // from the sub-format.
  const Case cases[] = {
      {encoded("pcm.avi", "pcm_s16le"), "PCM (0x0001)"},
      {encoded("pcm24x6.avi", "pcm_s24le -ac 6"), "PCM 24-bit 6 channels (0xFFFE)"},
      {encoded("pcm96k.avi", "pcm_s16le -ar 96000"), "PCM 16-bit 1 channel (0xFFFE)"},
      {encoded("float.avi", "pcm_f32le"), "IEEE float 32-bit 1 channel (0xFFFE)"},
      {encoded("msadpcm.avi", "adpcm_ms"), "MS ADPCM (0x0002)"},
      {encoded("imaadpcm.avi", "adpcm_ima_wav"), "IMA ADPCM (0x0011)"},
      {writeClip("dk3.avi", {.sound = taggedFormat(0x62)}), "DK3 ADPCM (0x0062)"},
      {writeClip("dk4.avi", {.sound = taggedFormat(0x61)}), "DK4 ADPCM (0x0061)"},
      {encoded("mulaw.avi", "pcm_mulaw"), "mu-law (0x0007)"},
      {encoded("alaw.avi", "pcm_alaw"), "A-law (0x0006)"},
      {encoded("mp2.avi", "mp2"), "MP2 (0x0050)"},
      {encoded("mp3.avi", "libmp3lame"), "MP3 (0x0055)"},
      {encoded("aac.avi", "aac"), "AAC (0x00FF)"},
      {encoded("ac3.avi", "ac3"), "AC-3 (0x2000)"},
      {encoded("ac3x6.avi", "ac3 -ac 6"), "AC-3 (0xFFFE)"},
      {writeClip("unknown.avi", {.sound = taggedFormat(0x1234)}), "unknown (0x1234)"},
      {writeClip("short.avi", {.sound = taggedFormat(0xFFFE)}), "extensible, without its sub-format (0xFFFE)"},
      {writeBytes("foreign.avi", withForeignSubFormat(file("pcm24x6.avi"))),
       "extensible, of an unknown sub-format (0xFFFE)"},
  };
  std::vector<std::string> arguments{"--json"};
  for (const Case& c : cases) arguments.push_back(c.path);
  const ProbeRun run = runProbe(arguments);
  const auto objects = run.objects();
  // The objects are matched to the cases by position, so the counts must agree before the loop.
  ASSERT_EQ(objects.size(), std::size(cases)) << run.err;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    // Finds the sound stream by its type, so the test does not depend on where the file puts it.
    const auto sound = std::ranges::find(objects[i]["streams"], "auds", [](const json& s) { return s["type"]; });
    ASSERT_NE(sound, objects[i]["streams"].end());
    EXPECT_EQ((*sound)["format"]["name"], cases[i].name);
  }
  // Without --json the same name must appear in the text form; one file is enough to check that.
  const ProbeRun text = runProbe({cases[0].path});
  EXPECT_NE(text.out.find("    format: PCM (0x0001), 44100 Hz, channels 1, 16 bits,"), std::string::npos)
      << text.out;
}

// Image sizes are 32 * 24 pixels times the bytes per pixel: 1536 for two, 2304 for three, 3072 for
// four. At this width the rows are already multiples of 4 bytes, so no padding enters the figures.
TEST_F(ProbeTest, OutputFormatFollowsTheDisplay) {
  struct Case {
    const char* display;
    int bitCount;
    const char* compression;
    // Red, green, blue, alpha, in that order. 565 gives green six bits (0x07E0) where 555 gives it
    // five (0x03E0), which is all that tells the two apart besides the shifted red.
    json masks;
    int imageBytes;
  };
  const Case cases[] = {
      {"555", 16, "BI_BITFIELDS", {0x7C00, 0x03E0, 0x001F, 0}, 1536},
      {"565", 16, "BI_BITFIELDS", {0xF800, 0x07E0, 0x001F, 0}, 1536},
      {"24", 24, "BI_RGB", {0xFF0000, 0x00FF00, 0x0000FF, 0}, 2304},
      {"32", 32, "BI_BITFIELDS", {0xFF0000, 0x00FF00, 0x0000FF, 0}, 3072},
  };
  const std::string clip = writeClip("clip.avi", {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    const ProbeRun run = runProbe({"--json", "--display", c.display, clip});
    ASSERT_EQ(run.status, 0) << run.err;
    const json output = run.objects().at(0)["output"];
    EXPECT_EQ(output["bit_count"], c.bitCount);
    EXPECT_EQ(output["compression"], c.compression);
    const json& m = output["masks"];
    // The probe names the masks; they are put into an array in the table's order to be compared in
    // one step.
    EXPECT_EQ(json::array({m["red"], m["green"], m["blue"], m["alpha"]}), c.masks);
    EXPECT_EQ(output["image_bytes"], c.imageBytes);
    EXPECT_EQ(output["width"], 32);
    EXPECT_EQ(output["height"], 24);
  }
}

TEST_F(ProbeTest, ReportsThePlayersTiming) {
  struct Case {
    std::string name;
    std::string path;
    // A braced list of pairs that start with a string becomes a JSON object. It is compared whole,
    // so a file without sound must report its sound figures as null, and a key added to the
    // probe's timing must be added here.
    json timing;
  };
  // A frame at 15 a second lasts 66.7 ms, which is rounded to 67. In that time 8 kHz sound has 536
  // samples, or 1072 bytes, and ten such chunks make the buffer of 16080.
  const Case cases[] = {
      {"video only at 15", writeClip("15.avi", {.rate = 15}),
       {{"frame_period_ms", 67}, {"frames_per_second", 15}, {"sound_chunk_bytes", nullptr},
        {"sound_buffer_bytes", nullptr}, {"lag_frames", nullptr}}},
      // 16000 bytes a second: a 100 ms chunk, ten to the buffer.
      {"8 kHz at 10", writeClip("8k10.avi", {.sound = kMono8k}),
       {{"frame_period_ms", 100}, {"frames_per_second", 10}, {"sound_chunk_bytes", 1600},
        {"sound_buffer_bytes", 16000}, {"lag_frames", 0}}},
      // 67 ms of sound is 1072 bytes in whole samples. Initial frames count
      // in the sound stream's scale, its block of 2 bytes: two frames held back.
      {"8 kHz at 15, held back", writeClip("8k15.avi", {.rate = 15, .sound = kMono8k, .initialFrames = 4}),
       {{"frame_period_ms", 67}, {"frames_per_second", 15}, {"sound_chunk_bytes", 1072},
        {"sound_buffer_bytes", 16080}, {"lag_frames", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeRun run = runProbe({"--json", c.path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.objects().at(0)["timing"], c.timing);
  }
}

// Status 0 means all files play and the requested output was made, 1 that something failed for at
// least one file, 2 that the command line itself was wrong.
TEST_F(ProbeTest, ExitStatusSaysWhetherEveryFilePlaysAndUsageErrorsAreTwo) {
  const std::string good = writeClip("good.avi", {});
  // Readable, but without video no player takes it, so it turns the status to 1.
  const std::string sound = writeClip("sound.avi", {.sound = kMono8k, .video = false});
  const std::string png = file("out.png");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // the start of the error output
  };
  const Case cases[] = {
      {{good, good}, 0, ""},
      {{good, sound}, 1, ""},
      {{good, file("missing.avi")}, 1, ""},
      {{"--frame", "10", "--png", png, good}, 1, ""},  // the clip has frames 0 to 9
      {{}, 2, "avishow-probe: no FILE given"},
      {{"--display", "16", good}, 2, "avishow-probe: --display takes 555, 565, 24 or 32"},
      {{"--wav", file("out.wav"), good}, 2, "avishow-probe: --wav needs --play"},
      {{"--frame", "1", good}, 2, "avishow-probe: --frame and --png go together"},
      {{"--frame", "-1", "--png", png, good}, 2, "avishow-probe: --frame takes a frame number"},
      {{"--png", png, "--frame", "1", good, good}, 2, "avishow-probe: --png and --wav take one FILE"},
      {{"--loud", good}, 2, "avishow-probe: unknown option --loud"},
      {{good, "-l"}, 2, "avishow-probe: unknown option -l"},
      // A value given with "=", and one missing at the end or before the next option.
      {{"--display=565", "--frame=1", "--png=" + png, good}, 0, ""},
      {{"--display=16", good}, 2, "avishow-probe: --display takes 555, 565, 24 or 32"},
      {{good, "--display"}, 2, "avishow-probe: --display takes 555, 565, 24 or 32"},
      {{"--frame", "--json", good}, 2, "avishow-probe: --frame takes a frame number"},
      {{"--frame", "1", good, "--png"}, 2, "avishow-probe: --png takes a file name"},
      {{"--play", "--wav", "--json", good}, 2, "avishow-probe: --wav takes a file name"},
      {{"--json=no", good}, 2, "avishow-probe: --json takes no value"},
      // After "--", every argument is a FILE.
      {{"--", "--loud"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    // The cases have no names, so the joined arguments identify a failing one.
    for (const std::string& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    const ProbeRun run = runProbe(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Compares just as many characters as the case gives, which leaves room for the hint that
    // follows a usage error.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << "nothing is probed after a usage error";
      EXPECT_TRUE(run.err.ends_with("\nTry 'avishow-probe --help'.\n")) << run.err;
    }
  }
}

TEST_F(ProbeTest, HelpAndVersion) {
  const ProbeRun help = runProbe({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // help begins with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: avishow-probe [options] FILE...\n", 0), 0u) << help.out;
  // Help, whatever else the line holds.
  EXPECT_EQ(runProbe({"--loud", "--help", "--display"}).out, help.out);
  const ProbeRun version = runProbe({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "avishow-probe 1.0.0.1\n");
}

}  // namespace

TEST_F(ProbeTest, SaysWhatTheSoundBufferPlaysAndWhetherItIsDecoded) {
  // No --play is given: what the sound buffer would play is reported from opening the file alone.
  const auto decoded = runProbe({"--json", ffmpegClip("mp3.avi", "-c:v mpeg4 -c:a libmp3lame", 32, 24, 10)});
  const auto plain = runProbe({"--json", writeClip("pcm.avi", {.sound = testsupport::pcmFormat(2, 44100, 16)})});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto mp3 = decoded.objects().front()["sound_played"];
  const auto pcm = plain.objects().front()["sound_played"];
  EXPECT_EQ(mp3["decoded"], true) << mp3;
  // An MP3 stream has no sample width of its own; 16 bits is the width of the decoded sound.
  EXPECT_EQ(mp3["bits_per_sample"], 16);
  // PCM goes to the buffer as it is, at the track's own rate.
  EXPECT_EQ(pcm["decoded"], false) << pcm;
  EXPECT_EQ(pcm["samples_per_sec"], 44100);
}
