#include "json_report.h"

#include "names.h"

namespace probe {
namespace {

using json = nlohmann::ordered_json;

// Keeps the key in the report when there is no value, as null. Convert is called only when the
// value is there, so the converters need no check of their own.
template <typename T, typename Convert>
json optionalJson(const std::optional<T>& value, Convert convert) {
  return value ? convert(*value) : json(nullptr);
}

json textOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json formatJson(const StreamFacts& stream) {
  if (const auto& v = stream.video)
    return {{"compression", compressionName(v->compression)}, {"width", v->width},
            {"height", v->height}, {"bit_count", v->bitCount}, {"palette_entries", v->paletteEntries}};
  if (const auto& s = stream.sound)
    return {{"format_tag", s->formatTag}, {"name", soundFormatName(*s)},
            {"samples_per_sec", s->samplesPerSec},
            {"channels", s->channels}, {"bits_per_sample", s->bitsPerSample},
            {"block_align", s->blockAlign}, {"avg_bytes_per_sec", s->avgBytesPerSec}};
  return nullptr;
}

json infoJson(const AVISTREAMINFOA& info) {
  return {{"rate", info.dwRate},
          {"scale", info.dwScale},
          {"start", info.dwStart},
          {"length", info.dwLength},
          {"initial_frames", info.dwInitialFrames},
          {"suggested_buffer_size", info.dwSuggestedBufferSize},
          {"sample_size", info.dwSampleSize},
          {"format_changes", info.dwFormatChangeCount}};
}

json streamJson(const StreamFacts& stream) {
  json out{{"number", stream.number},
           {"type", fourccText(stream.info.fccType)},
           {"problem", textOrNull(stream.problem)}};
  // A refused stream ends here with its number, type and problem alone, so readers of the report
  // must not expect the other keys when problem is not null.
  if (!stream.problem.empty()) return out;
  // A handler of zero is reported as null. Passed to fourccText it would come out as 0x00000000.
  out["handler"] = stream.info.fccHandler ? json(fourccText(stream.info.fccHandler)) : json(nullptr);
  out["index"] = optionalJson(stream.index, [](auto index) { return json(indexKey(index)); });
  out["format"] = formatJson(stream);
  out["info"] = infoJson(stream.info);
  out["repairs"] = stream.repairs;
  return out;
}

// Pairs each message with the player of the same position in kPlayersTried, so the failures must
// be in the order of that table and no more than its entries.
json failuresJson(const std::vector<std::string>& failures) {
  // Starts as an array because a default json is null, and no failures should give [].
  json out = json::array();
  for (std::size_t i = 0; i < failures.size(); ++i)
    out.push_back({{"player", kPlayersTried[i]}, {"message", failures[i]}});
  return out;
}

json outputJson(const OutputFacts& o) {
  return {{"bit_count", o.bitCount},
          {"compression", compressionName(o.compression)},
          {"masks", {{"red", o.masks[0]}, {"green", o.masks[1]}, {"blue", o.masks[2]}, {"alpha", o.masks[3]}}},
          {"width", o.width},
          {"height", o.height},
          {"image_bytes", o.imageBytes}};
}

// The frame period and rate are plain numbers. The three sound figures are null when the player
// has no such values.
json timingJson(const TimingFacts& t) {
  const auto number = [](const auto& value) { return json(value); };
  return {{"frame_period_ms", t.framePeriodMs},
          {"frames_per_second", t.framesPerSecond},
          {"sound_chunk_bytes", optionalJson(t.chunkBytes, number)},
          {"sound_buffer_bytes", optionalJson(t.bufferBytes, number)},
          {"lag_frames", optionalJson(t.lagFrames, number)}};
}

json playJson(const PlayFacts& p) {
  return {{"started", p.started},
          {"cut_off", p.cutOff},
          {"pass_ms", p.passMs},
          {"frames_decoded", p.framesDecoded},
          {"frames_without_picture", p.framesUndrawn},
          {"frames_failed", p.framesFailed},
          {"sound_bytes", p.soundBytes},
          {"silence_bytes", p.silenceBytes},
          {"sync", optionalJson(p.sync,
                                [](const SyncFacts& s) -> json {
                                  return {{"median_offset_ms", s.medianOffsetMs},
                                          {"largest_offset_ms", s.largestOffsetMs},
                                          {"frame", s.frame},
                                          {"frames_measured", s.framesMeasured},
                                          {"frames_never_shown", s.framesNeverShown},
                                          {"seconds_measured", s.secondsMeasured}};
                                })},
          {"sync_note", textOrNull(p.syncNote)}};
}

}  // namespace

nlohmann::ordered_json toJson(const FileFacts& facts) {
  json streams = json::array();
  for (const StreamFacts& stream : facts.streams) streams.push_back(streamJson(stream));
  return {
      {"file", facts.path},
      {"reader",
       {{"problem", textOrNull(facts.readerProblem)},
        {"result", facts.readerResult == AVIERR_OK ? json(nullptr) : json(aviErrorName(facts.readerResult))},
        {"repairs", facts.fileRepairs}}},
      {"streams", streams},
      {"player", textOrNull(facts.player)},
      {"failures", failuresJson(facts.failures)},
      {"message", textOrNull(facts.userMessage())},
      {"decompressor", textOrNull(facts.decompressor)},
      {"sound_played", optionalJson(facts.soundPlayed,
                                    [&](const SoundFormatFacts& s) -> json {
                                      return {{"name", soundFormatName(s)},
                                              {"samples_per_sec", s.samplesPerSec},
                                              {"channels", s.channels},
                                              {"bits_per_sample", s.bitsPerSample},
                                              {"decoded", facts.soundDecoded}};
                                    })},
      {"output", optionalJson(facts.output, outputJson)},
      {"timing", optionalJson(facts.timing, timingJson)},
      {"play", optionalJson(facts.play, playJson)},
      {"picture", optionalJson(facts.picture,
                               [](const PictureFacts& p) -> json {
                                 return {{"frame", p.frame}, {"shown_frame", p.shownFrame}, {"path", p.path}};
                               })},
      {"wav", optionalJson(facts.wavPath, [](const std::string& path) { return json(path); })},
      {"errors", facts.errors},
  };
}

}  // namespace probe
