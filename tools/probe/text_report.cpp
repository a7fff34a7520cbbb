/*
 * Writes the facts about one file as text, from the file itself down to its streams, player,
 * decoding and play. writeText sets the order and hands each part to a helper, which writes
 * straight to the caller's stream. Facts that are absent leave out their line or phrase, so a
 * short report means that less was found or tried.
 */
#include "text_report.h"

#include <cmath>
#include <iomanip>

#include "names.h"

namespace probe {
namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string streamKind(FOURCC type) {
  if (type == streamtypeVIDEO) return "video";
  if (type == streamtypeAUDIO) return "audio";
  return fourccText(type);
}

// streamFacts fills video or sound by the stream's type, so at most one of the two lines appears,
// and none when the format could not be read.
void writeFormat(const StreamFacts& stream, std::ostream& out) {
  if (const auto& v = stream.video) {
    out << "    format: compression " << compressionName(v->compression) << ", " << v->width << " x "
        << v->height << ", " << v->bitCount << " bits, " << v->paletteEntries
        << " palette entries\n";
  }
  if (const auto& s = stream.sound) {
    out << "    format: " << soundFormatName(*s) << ", "
        << s->samplesPerSec << " Hz, channels " << s->channels << ", " << s->bitsPerSample
        << " bits, block align " << s->blockAlign << ", " << s->avgBytesPerSec
        << " bytes per second\n";
  }
}

void writeStream(const StreamFacts& stream, std::ostream& out) {
  const AVISTREAMINFOA& info = stream.info;
  out << "  stream " << stream.number << ": " << streamKind(info.fccType);
  // A stream with a problem gets its number, kind and reason only; index, format, info and repairs
  // are left out, even where they are filled in.
  if (!stream.problem.empty()) {
    out << ", refused by the reader: " << stream.problem << "\n";
    return;
  }
  out << ", handler " << (info.fccHandler ? fourccText(info.fccHandler) : "none");
  if (stream.index) out << ", index " << indexWords(*stream.index);
  out << "\n";
  writeFormat(stream, out);
  // Rate divided by scale gives the samples per second: for video, 30000 / 1001 is about 29.97
  // frames.
  out << "    info: rate " << info.dwRate << ", scale " << info.dwScale << ", length "
      << info.dwLength << ", initial frames " << info.dwInitialFrames << ", suggested buffer "
      << info.dwSuggestedBufferSize << ", format changes " << info.dwFormatChangeCount << "\n";
  for (const std::string& repair : stream.repairs) out << "    repair: " << repair << "\n";
}

void writePlayer(const FileFacts& facts, std::ostream& out) {
  if (facts.refused()) {
    out << "  player: none; the user sees " << quoted(facts.userMessage()) << "\n";
  } else {
    out << "  player: " << facts.player << "\n";
    if (facts.soundPlayed)
      out << "  sound: plays " << soundFormatName(*facts.soundPlayed) << " "
          << facts.soundPlayed->bitsPerSample << "-bit, " << facts.soundPlayed->samplesPerSec << " Hz, " << facts.soundPlayed->channels
          << " channels, "
          << (facts.soundDecoded ? "decoded from the track by the audio compression manager"
                                 : "as the track holds it")
          << "\n";
  }
  // Written for a refused file and a played one alike, since a player may be found after others
  // failed. failures[i] belongs to kPlayersTried[i], so failures must keep that table's order and
  // not outgrow it.
  for (std::size_t i = 0; i < facts.failures.size(); ++i)
    out << "    " << kPlayersTried[i] << " failed: " << quoted(facts.failures[i]) << "\n";
}

void writeDecoding(const FileFacts& facts, std::ostream& out) {
  if (!facts.decompressor.empty()) out << "  decompressor: " << facts.decompressor << "\n";
  if (const auto& o = facts.output) {
    // Masks of up to 16 bits fit four hex digits, such as f800; deeper formats take six, such as
    // ff0000.
    const int digits = o->bitCount <= 16 ? 4 : 6;
    out << "  output: " << o->bitCount << " bits, " << compressionName(o->compression) << ", masks";
    for (DWORD mask : o->masks) out << " " << hex(mask, digits);
    out << ", " << o->width << " x " << o->height << ", image " << o->imageBytes << " bytes\n";
  }
  if (const auto& t = facts.timing) {
    out << "  timing: frame period " << t->framePeriodMs << " ms, " << t->framesPerSecond
        << " whole frames per second";
    // These three test whether a value is there, not what it is, so a lag of 0 frames is still
    // written.
    if (t->chunkBytes) out << ", sound chunk " << *t->chunkBytes << " bytes";
    if (t->bufferBytes) out << ", sound buffer " << *t->bufferBytes << " bytes";
    if (t->lagFrames) out << ", lag " << *t->lagFrames << " frames";
    out << "\n";
  }
}

void writeSync(const PlayFacts& play, std::ostream& out) {
  // Without a measurement the note stands in its place, and without a note there is no sync line.
  if (!play.sync) {
    if (!play.syncNote.empty()) out << "  sync: " << play.syncNote << "\n";
    return;
  }
  const SyncFacts& sync = *play.sync;
  // The word carries the sign and std::abs drops it from the number: -12.34 reads "12.3 ms
  // before", and exactly 0 counts as "after".
  const auto side = [](double offset) { return offset >= 0 ? "after" : "before"; };
  // The one-decimal setting holds for the later floating-point values in this statement too.
  out << "  sync: sound reaches the output " << std::fixed << std::setprecision(1)
      << std::abs(sync.medianOffsetMs) << " ms " << side(sync.medianOffsetMs)
      << " its picture reaches the screen by the median, at most " << std::abs(sync.largestOffsetMs)
      << " ms " << side(sync.largestOffsetMs) << " (frame " << sync.frame << "; measured over "
      << sync.framesMeasured << " frames, " << sync.secondsMeasured << " s; " << sync.framesNeverShown
      << " never reached the screen)\n";
  out << std::defaultfloat;
}

void writePlay(const PlayFacts& play, std::ostream& out) {
  // A Start that gave FALSE is only noted; the counts follow regardless.
  out << "  play: " << (play.started ? "" : "Start gave FALSE; ")
      << (play.cutOff ? "cut off after " : "one pass, ") << std::fixed << std::setprecision(0)
      << play.passMs << std::defaultfloat << " ms; frames: " << play.framesDecoded << " decoded, "
      << play.framesUndrawn << " without a picture, " << play.framesFailed
      << " failed; sound: " << play.soundBytes << " bytes written, " << play.silenceBytes
      << " bytes of silence\n";
  writeSync(play, out);
}

}  // namespace

void writeText(const FileFacts& facts, std::ostream& out) {
  out << facts.path << "\n";
  if (!facts.readerProblem.empty())
    out << "  file: refused by the reader: " << facts.readerProblem << " ("
        << aviErrorName(facts.readerResult) << ")\n";
  for (const std::string& repair : facts.fileRepairs) out << "  repair: " << repair << "\n";
  for (const StreamFacts& stream : facts.streams) writeStream(stream, out);
  writePlayer(facts, out);
  writeDecoding(facts, out);
  if (facts.play) writePlay(*facts.play, out);
  if (const auto& p = facts.picture) {
    out << "  picture: after frame " << p->frame << " in " << p->path;
    // One tick may decode several frames, so the picture can be later than the frame asked for:
    // with frame 10 and shownFrame 12, the line names 10 and adds that 12 is what it shows.
    if (p->shownFrame != p->frame)
      out << " (the same tick decoded up to frame " << p->shownFrame << ", which it shows)";
    out << "\n";
  }
  if (facts.wavPath) out << "  sound: in " << *facts.wavPath << "\n";
  // Errors come last and do not suppress the facts above them.
  for (const std::string& error : facts.errors) out << "  error: " << error << "\n";
}

}  // namespace probe
