// Fuzzes the decompressor manager and the installed decompressors: an input
// format, a preferred handler and frames, located, begun and decoded as the
// player does it, into each of the output formats that displays ask for.
// The input's layout is in vcm_fuzz_input.h. Run: fuzz_vcm [corpus folder]
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "tests/platform/vcm/vcm_fixtures.h"
#include "tools/fuzz/vcm/vcm_fuzz_input.h"
#include "vcm.h"

namespace {

using testsupport::Bytes;
using Frames = std::span<const std::span<const std::uint8_t>>;

constexpr std::size_t kMaxFrames = 16;
// A format block no caller would build is not tried.
constexpr std::uint64_t kMaxFormatBlock = 1u << 20;
// Pictures larger than this are begun but not decoded, to keep runs quick.
constexpr std::uint64_t kMaxPicture = 64u << 20;

const vcmtest::OutputKind kKinds[] = {vcmtest::k565, vcmtest::k555, vcmtest::k555Rgb,
                                      vcmtest::k24,  vcmtest::k32,  vcmtest::k32Rgb};
constexpr std::size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

BITMAPINFOHEADER* header(Bytes& block) { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }

// The input block as a caller builds it: at least a header, and as long as
// the header says it is (biSize, then the colour table or masks, read in
// the most generous way), the bytes that the input lacks zero.
std::optional<Bytes> inputBlock(std::span<const std::uint8_t> given) {
  Bytes block(given.size());
  if (!given.empty()) std::memcpy(block.data(), given.data(), given.size());
  if (block.size() < sizeof(BITMAPINFOHEADER)) block.resize(sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER h = *header(block);
  std::uint64_t table = 4ull * h.biClrUsed;
  if (h.biClrUsed == 0 && h.biBitCount <= 8) table += 4ull << h.biBitCount;
  if (h.biCompression == BI_BITFIELDS) table += 12;
  const std::uint64_t claimed = std::uint64_t(h.biSize) + table;
  if (claimed > kMaxFormatBlock) return std::nullopt;
  if (block.size() < claimed) block.resize(claimed);
  return block;
}

// Whether the player gets as far as asking for this picture: it does once
// it has a surface of the picture's size, and a DIB whose size fits a LONG.
bool playerAsksFor(const BITMAPINFOHEADER& h) {
  const std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : h.biHeight;
  if (h.biWidth < 1 || height < 1) return false;
  const std::int64_t stride = (std::int64_t(h.biWidth) + 3) / 4 * 4;
  return height <= std::numeric_limits<LONG>::max() / (4 * stride);
}

// Begins decompression into `kind` and decodes each frame, each from a block
// of exactly its size, into a DIB of exactly the output's biSizeImage bytes.
void decodeInto(HIC hic, Bytes& in, const vcmtest::OutputKind& kind, Frames frames) {
  Bytes out = vcmtest::bottomUpOutputFormat(in, kind);
  if (ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(in.data()),
                    reinterpret_cast<DWORD_PTR>(out.data())) != ICERR_OK)
    return;
  const DWORD pictureBytes = header(out)->biSizeImage;
  if (pictureBytes > kMaxPicture) return;
  const std::unique_ptr<std::uint8_t[]> bits(new std::uint8_t[pictureBytes]);
  for (const auto& frame : frames) {
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[frame.size()]);
    if (!frame.empty()) std::memcpy(data.get(), frame.data(), frame.size());
    header(in)->biSizeImage = DWORD(frame.size());
    ICDecompress(hic, 0, header(in), data.get(), header(out), bits.get());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzvcm::Input input = fuzzvcm::parse({data, size}, kMaxFrames);
  std::optional<Bytes> in = inputBlock(input.format);
  if (!in) return 0;
  // Into any output: the manager's own checks of the input alone.
  if (HIC any = ICLocate(ICTYPE_VIDEO, input.handler, header(*in), nullptr, ICMODE_DECOMPRESS)) ICClose(any);
  if (!playerAsksFor(*header(*in))) return 0;
  const std::size_t kind = (input.control & 7u) % kKindCount;
  Bytes out = vcmtest::bottomUpOutputFormat(*in, kKinds[kind]);
  HIC hic = ICLocate(ICTYPE_VIDEO, input.handler, header(*in), header(out), ICMODE_DECOMPRESS);
  if (hic == nullptr) return 0;
  if (input.control & fuzzvcm::kQueryFirst)
    ICSendMessage(hic, ICM_DECOMPRESS_QUERY, reinterpret_cast<DWORD_PTR>(in->data()), 0);
  const Frames frames(input.frames);
  const bool again = input.control & fuzzvcm::kSecondBegin;
  const std::size_t first = again ? frames.size() / 2 : frames.size();
  decodeInto(hic, *in, kKinds[kind], frames.first(first));
  if (again) decodeInto(hic, *in, kKinds[(kind + 1) % kKindCount], frames.subspan(first));
  ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0);
  ICClose(hic);
  return 0;
}
