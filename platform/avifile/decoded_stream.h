// A compressed sound stream seen as the PCM it decodes to (the stream that
// AVIMakeCompressedStream makes). Decoded sample d lies at the time that
// the source's own rate gives its samples, so a read anywhere starts at
// the source sample there; sequential reads go on from where the last one
// ended, decoding each packet once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/avifile/acm_conversion.h"
#include "platform/avifile/stream_source.h"
#include "wave.h"

namespace platform::avifile {

class DecodedStream final : public StreamSource {
 public:
  // Throws AviError: AVIERR_BADFORMAT for a source that is not sound or has
  // no rate, AVIERR_NOCOMPRESSOR when no converter takes it.
  static std::shared_ptr<DecodedStream> make(std::shared_ptr<const StreamSource> source,
                                             const AVICOMPRESSOPTIONS& options);

  std::size_t formatSize() const override { return sizeof format_; }
  std::size_t copyFormat(std::uint32_t position, std::span<std::byte> out) const override;
  const AVISTREAMINFOA& info() const override { return info_; }
  LONG length() const override { return LONG(info_.dwLength); }
  ReadResult read(std::uint32_t start, std::uint32_t count, std::byte* buffer,
                  std::uint32_t bufferSize) const override;

 private:
  // Where the decoding stands: the decoded samples of its last conversion,
  // from `madeFrom` on, and the source it reads next.
  struct Decoding {
    std::optional<AcmConversion> conversion;
    std::uint32_t nextSource = 0;  // the source sample read next
    std::size_t held = 0;          // source bytes in the conversion's block, not yet taken
    bool restart = true;           // the next conversion starts afresh
    bool ended = false;            // the source was read to its end and let out
    std::uint64_t madeFrom = 0;    // the decoded sample at made's start
    std::span<const BYTE> made;    // inside the conversion's destination, or silence_
    std::uint32_t packet = 0;      // one packet a sample: the packet held
    std::uint64_t silenceOwed = 0; // samples of silence due before more sound
  };

  DecodedStream(std::shared_ptr<const StreamSource> source, const WAVEFORMATEX& sourceFormat,
                const WAVEFORMATEX& pcm);
  std::uint64_t decodedAt(std::uint64_t sourceSample) const;
  std::uint32_t sourceAt(std::uint64_t decodedSample) const;
  std::uint64_t madeEnd() const;
  bool soundsAtTheStart() const;
  void seek(std::uint64_t decodedSample) const;
  bool decodeMore() const;
  void takePacket() const;
  void topUp() const;
  void madeSilence(std::uint64_t samples) const;
  std::size_t copyOut(std::uint64_t position, std::byte* out, std::size_t samples) const;

  const std::shared_ptr<const StreamSource> source_;
  const bool onePacketPerSample_;  // the source's samples are its chunks
  const std::uint32_t sourceSampleBytes_;
  WAVEFORMATEX format_;
  AVISTREAMINFOA info_{};
  std::vector<BYTE> silence_;

  mutable std::mutex mutex_;
  mutable Decoding decoding_;  // under mutex_
};

}  // namespace platform::avifile
