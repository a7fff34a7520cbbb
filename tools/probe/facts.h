// What the probe finds out about one file: plain values, filled in by the
// probe's steps and written out as text or JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avifile.h"
#include "platform/avifile/index_source.h"
#include "unknown.h"
#include "wave.h"

namespace probe {

struct VideoFormatFacts {
  DWORD compression = 0;
  LONG width = 0;
  LONG height = 0;
  WORD bitCount = 0;
  DWORD paletteEntries = 0;
};

// What WAVE_FORMAT_EXTENSIBLE adds to the format that names it.
struct ExtensibleFacts {
  WORD validBitsPerSample = 0;
  GUID subFormat{};
};

struct SoundFormatFacts {
  WORD formatTag = 0;
  DWORD samplesPerSec = 0;
  WORD channels = 0;
  WORD bitsPerSample = 0;
  WORD blockAlign = 0;
  DWORD avgBytesPerSec = 0;
  std::optional<ExtensibleFacts> extensible;  // for the extensible tag, when the format holds it
};

struct StreamFacts {
  int number = 0;  // among the file's streams of any type
  std::string problem;  // why the reader refuses the stream; empty when it opens
  AVISTREAMINFOA info{};
  std::optional<VideoFormatFacts> video;
  std::optional<SoundFormatFacts> sound;
  std::optional<platform::avifile::IndexSource> index;
  std::vector<std::string> repairs;
};

// The video player's output: the display's pixel format as a DIB.
struct OutputFacts {
  WORD bitCount = 0;
  DWORD compression = 0;
  std::array<DWORD, 4> masks{};  // red, green, blue, alpha
  LONG width = 0;
  LONG height = 0;
  DWORD imageBytes = 0;
};

struct TimingFacts {
  UINT framePeriodMs = 0;
  UINT framesPerSecond = 0;
  // The sound player's alone.
  std::optional<UINT> chunkBytes;
  std::optional<std::uint64_t> bufferBytes;
  std::optional<LONG> lagFrames;
};

struct SyncFacts {
  // Sound reaching the output less its picture reaching the screen;
  // positive when the sound comes later. The median over the frames
  // measured, and the one of largest size.
  double medianOffsetMs = 0;
  double largestOffsetMs = 0;
  LONG frame = 0;  // where the largest occurs
  std::size_t framesMeasured = 0;
  // Frames whose picture a later one replaced before the window's next pair
  // of passes: the window presents every 42 ms.
  std::size_t framesNeverShown = 0;
  double secondsMeasured = 0;  // of the file's time, from frame 0 on
};

struct PlayFacts {
  bool started = false;      // Start gave TRUE
  bool cutOff = false;       // stopped before the pass ended, at the probe's time limit
  double passMs = 0;         // clock time from Start to the end of the pass
  DWORD framesDecoded = 0;
  DWORD framesUndrawn = 0;   // decompressed with no picture coming of it
  DWORD framesFailed = 0;    // could not be read or decompressed
  std::uint64_t soundBytes = 0;
  std::uint64_t silenceBytes = 0;
  std::optional<SyncFacts> sync;
  std::string syncNote;  // why there is no sync figure, when there is none
};

// Where the picture of --frame came from.
struct PictureFacts {
  LONG frame = 0;       // asked for
  LONG shownFrame = 0;  // the last frame decoded when the picture was taken
  std::string path;     // written to
};

struct FileFacts {
  std::string path;
  // The reader's verdict on the file as a whole: why it refuses it, and its
  // result code.
  std::string readerProblem;
  HRESULT readerResult = AVIERR_OK;
  std::vector<std::string> fileRepairs;
  std::vector<StreamFacts> streams;

  // The player the Open command makes, if any, and every failed attempt.
  std::string player;  // "CAviSoundPlayer", "CAviPlayer", or empty
  std::vector<std::string> failures;

  std::string decompressor;  // the driver's name
  // The sound player's: the PCM its buffer plays, and whether it is decoded
  // from a compressed track.
  std::optional<SoundFormatFacts> soundPlayed;
  bool soundDecoded = false;
  std::optional<OutputFacts> output;
  std::optional<TimingFacts> timing;
  std::optional<PlayFacts> play;
  std::optional<PictureFacts> picture;
  std::optional<std::string> wavPath;
  // What was asked for and could not be done (an output file, a frame).
  std::vector<std::string> errors;

  bool refused() const { return player.empty(); }
  // What the user sees when no player can be made.
  std::string userMessage() const { return refused() && !failures.empty() ? failures.back() : ""; }
};

}  // namespace probe
