#include "platform/ddraw/pixel_kernels.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <span>

namespace platform::ddraw {
namespace {

struct Bgr {
  std::uint8_t blue, green, red;
};
static_assert(sizeof(Bgr) == 3);

template <typename Word>
Word load(const BYTE* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

template <typename Word>
void store(BYTE* at, Word word) {
  std::memcpy(at, &word, sizeof word);
}

constexpr std::uint32_t expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }
constexpr std::uint32_t expand6(std::uint32_t v) { return (v << 2) | (v >> 4); }
constexpr std::uint32_t xrgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r << 16 | g << 8 | b;
}

constexpr std::array<std::uint32_t, 256> kPalette = [] {
  std::array<std::uint32_t, 256> palette{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t r = (i >> 5) & 7, g = (i >> 2) & 7, b = i & 3;
    palette[i] = xrgb((r * 255 + 3) / 7, (g * 255 + 3) / 7, b * 85);
  }
  return palette;
}();

// What one pixel of each format is in memory, and what it shows.
template <Format>
struct Pixel;
template <>
struct Pixel<Format::Indexed8> {
  using Word = std::uint8_t;
  static std::uint32_t shown(Word v) { return kPalette[v]; }
};
template <>
struct Pixel<Format::Rgb555> {
  using Word = std::uint16_t;
  static std::uint32_t shown(Word v) {
    return xrgb(expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
  }
};
template <>
struct Pixel<Format::Rgb565> {
  using Word = std::uint16_t;
  static std::uint32_t shown(Word v) {
    return xrgb(expand5((v >> 11) & 31), expand6((v >> 5) & 63), expand5(v & 31));
  }
};
template <>
struct Pixel<Format::Rgb888> {
  using Word = Bgr;
  static std::uint32_t shown(Word v) { return xrgb(v.red, v.green, v.blue); }
};
template <>
struct Pixel<Format::Xrgb8888> {
  using Word = std::uint32_t;
  static std::uint32_t shown(Word v) { return v & 0xFFFFFF; }
};

template <typename Action>
void withPixel(Format format, Action action) {
  switch (format) {
    case Format::Indexed8: return action(Pixel<Format::Indexed8>{});
    case Format::Rgb555: return action(Pixel<Format::Rgb555>{});
    case Format::Rgb565: return action(Pixel<Format::Rgb565>{});
    case Format::Rgb888: return action(Pixel<Format::Rgb888>{});
    case Format::Xrgb8888: return action(Pixel<Format::Xrgb8888>{});
  }
}

// Byte offsets, within a source row, of the pixels under each visible column.
std::span<const std::uint32_t> mapColumns(const AxisPlan& x, int bytes,
                                          std::vector<std::uint32_t>& columns) {
  assert(columns.size() >= std::size_t(x.visible()));
  SourceWalk walk(x, x.dstBegin);
  for (std::size_t i = 0; i < std::size_t(x.visible()); ++i, walk.next())
    columns[i] = std::uint32_t(walk.source() * bytes);
  return std::span(columns).first(std::size_t(x.visible()));
}

// Calls row(target row, source row) for every visible row.
template <typename Row>
void eachRow(const AxisPlan& y, bool bottomUp, Row row) {
  if (bottomUp) {
    for (LONG d = y.dstEnd - 1; d >= y.dstBegin; --d) row(d, y.sourceOf(d));
    return;
  }
  SourceWalk walk(y, y.dstBegin);
  for (LONG d = y.dstBegin; d < y.dstEnd; ++d, walk.next()) row(d, walk.source());
}

struct Rows {
  Rows(const BltPlan& plan, SourcePixels source, TargetPixels target, int sourceBytes,
       int targetBytes)
      : plan(plan),
        source(source),
        target(target),
        sourceBytes(sourceBytes),
        targetBytes(targetBytes),
        sourceLeft(plan.x.sourceOf(plan.x.dstBegin)) {}

  const BltPlan& plan;
  SourcePixels source;
  TargetPixels target;
  int sourceBytes;  // per pixel
  int targetBytes;
  LONG sourceLeft;  // the source column under the first visible one

  BYTE* targetRow(LONG d) const {
    return target.bytes + (d - target.origin.y) * target.pitch +
           std::ptrdiff_t(plan.x.dstBegin - target.origin.x) * targetBytes;
  }
  const BYTE* sourceRow(LONG s) const { return source.bytes + s * source.pitch; }
  const BYTE* sourceSpan(LONG s) const {
    return sourceRow(s) + std::ptrdiff_t(sourceLeft) * sourceBytes;
  }
};

// Draws every visible row with draw(target row, source row). A row that
// shows the same source row as the one above it is a copy of that one.
template <typename Draw>
void stretchRows(const Rows& rows, std::size_t rowBytes, Draw draw) {
  const BYTE* previous = nullptr;
  LONG previousSource = -1;
  eachRow(rows.plan.y, false, [&](LONG d, LONG s) {
    BYTE* to = rows.targetRow(d);
    if (s == previousSource)
      std::memcpy(to, previous, rowBytes);
    else
      draw(to, rows.sourceRow(s));
    previous = to;
    previousSource = s;
  });
}

// A row, pixel by pixel, converted on the way.
template <typename In, typename Out, typename Convert>
auto gatherRow(std::span<const std::uint32_t> columns, Convert convert) {
  return [columns, convert](BYTE* to, const BYTE* from) {
    for (std::uint32_t offset : columns) {
      store(to, Out(convert(load<In>(from + offset))));
      to += sizeof(Out);
    }
  };
}

// The same row built twice where the processor may have wider vectors, the
// one it runs picked when the program loads; converting is the scan-out's
// main cost. Not under ThreadSanitizer: the picking runs before its runtime
// is up and crashes the program at load.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define AVISHOW_DDRAW_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define AVISHOW_DDRAW_WIDE_VECTORS
#endif

// The columns [begin, end) of a row that a conversion changed; empty
// when begin == end.
struct ColumnSpan {
  LONG begin = 0;
  LONG end = 0;
};

// Converts in blocks of 64 pixels, noting which blocks changed what the
// target held: as cheap as converting alone, since each target line is
// read before it is written anyway.
template <typename P>
[[gnu::always_inline]] inline ColumnSpan convertRowAs(BYTE* __restrict to, const BYTE* __restrict from,
                                                     LONG width) {
  using Word = typename P::Word;
  constexpr LONG kBlock = 64;
  ColumnSpan changed{-1, -1};
  for (LONG block = 0; block < width; block += kBlock) {
    const LONG end = std::min(block + kBlock, width);
    std::uint32_t difference = 0;
    for (LONG i = block; i < end; ++i) {
      const std::uint32_t shown = P::shown(load<Word>(from + sizeof(Word) * i));
      difference |= load<std::uint32_t>(to + 4 * i) ^ shown;
      store(to + 4 * i, shown);
    }
    if (difference) {
      if (changed.begin < 0) changed.begin = block;
      changed.end = end;
    }
  }
  return changed.begin < 0 ? ColumnSpan{} : changed;
}

// One unscaled row into 0x00RRGGBB words.
AVISHOW_DDRAW_WIDE_VECTORS ColumnSpan convertRow(Format format, BYTE* to, const BYTE* from,
                                                 LONG width) {
  switch (format) {
    case Format::Indexed8: return convertRowAs<Pixel<Format::Indexed8>>(to, from, width);
    case Format::Rgb555: return convertRowAs<Pixel<Format::Rgb555>>(to, from, width);
    case Format::Rgb565: return convertRowAs<Pixel<Format::Rgb565>>(to, from, width);
    case Format::Rgb888: return convertRowAs<Pixel<Format::Rgb888>>(to, from, width);
    case Format::Xrgb8888: return convertRowAs<Pixel<Format::Xrgb8888>>(to, from, width);
  }
  return {};
}

void widen(RECT& changed, const RECT& part) {
  const bool none = changed.right <= changed.left;
  changed = none ? part
                 : RECT{std::min(changed.left, part.left), std::min(changed.top, part.top),
                        std::max(changed.right, part.right), std::max(changed.bottom, part.bottom)};
}

// Puts a converted row into the target where it differs from what the
// target holds, and widens `changed` over that part; x and y are the plan's
// coordinates of the row's first word.
void commitRow(std::span<const std::uint32_t> row, BYTE* to, LONG x, LONG y, RECT& changed) {
  auto* const words = reinterpret_cast<std::uint32_t*>(to);  // the target is made of words
  if (std::memcmp(words, row.data(), row.size_bytes()) == 0) return;
  std::size_t first = 0;
  while (words[first] == row[first]) ++first;
  std::size_t end = row.size();
  while (words[end - 1] == row[end - 1]) --end;
  std::memcpy(words + first, row.data() + first, (end - first) * sizeof(std::uint32_t));
  widen(changed, RECT{x + LONG(first), y, x + LONG(end), y + 1});
}

}  // namespace

StretchScratch::StretchScratch(LONG width, int bytesPerPixel)
    : columns(std::size_t(width)),
      blocks(std::min(std::size_t(width) * bytesPerPixel, kMaxShuffledRowBytes) / 16) {}

std::uint32_t paletteColour(BYTE index) { return kPalette[index]; }

void copyPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                StretchScratch& scratch, bool sameBuffer) {
  if (plan.empty()) return;
  const int bytes = bytesPerPixel(format);
  const Rows rows{plan, source, target, bytes, bytes};
  if (!plan.x.scaled()) {
    const std::size_t length = std::size_t(plan.x.visible()) * bytes;
    const bool bottomUp = sameBuffer && plan.y.dstBegin > plan.y.sourceOf(plan.y.dstBegin);
    eachRow(plan.y, bottomUp, [&](LONG d, LONG s) {
      std::memmove(rows.targetRow(d), rows.sourceSpan(s), length);
    });
    return;
  }
  const auto columns = mapColumns(plan.x, bytes, scratch.columns);
  const std::size_t rowBytes = columns.size() * bytes;
  if (planShuffles(columns, bytes, scratch.blocks)) {
    const auto blocks = std::span<const ShuffleBlock>(scratch.blocks).first(rowBytes / 16);
    stretchRows(rows, rowBytes, [&](BYTE* to, const BYTE* from) {
      shuffleRow(to, from, blocks);
      for (std::size_t j = blocks.size() * 16; j < rowBytes; ++j)
        to[j] = from[columns[j / bytes] + j % bytes];
    });
    return;
  }
  withPixel(format, [&]<typename P>(P) {
    using Word = typename P::Word;
    stretchRows(rows, rowBytes, gatherRow<Word, Word>(columns, [](Word word) { return word; }));
  });
}

RECT scanOutPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                   StretchScratch& scratch, std::span<std::uint32_t> row) {
  RECT changed{0, 0, 0, 0};
  if (plan.empty()) return changed;
  const int bytes = bytesPerPixel(format);
  const Rows rows{plan, source, target, bytes, sizeof(std::uint32_t)};
  const LONG width = plan.x.visible();
  if (!plan.x.scaled()) {
    eachRow(plan.y, false, [&](LONG d, LONG s) {
      const ColumnSpan span = convertRow(format, rows.targetRow(d), rows.sourceSpan(s), width);
      if (span.end > span.begin)
        widen(changed, RECT{plan.x.dstBegin + span.begin, d, plan.x.dstBegin + span.end, d + 1});
    });
    return changed;
  }
  // A stretch gathers each row into `row` first, converting each source
  // row once however many rows show it.
  assert(row.size() >= std::size_t(width));
  const auto columns = mapColumns(plan.x, bytes, scratch.columns);
  LONG previousSource = -1;
  eachRow(plan.y, false, [&](LONG d, LONG s) {
    if (s != previousSource) {
      withPixel(format, [&]<typename P>(P) {
        gatherRow<typename P::Word, std::uint32_t>(columns, [](auto word) { return P::shown(word); })(
            reinterpret_cast<BYTE*>(row.data()), rows.sourceRow(s));
      });
      previousSource = s;
    }
    commitRow(row.first(std::size_t(width)), rows.targetRow(d), plan.x.dstBegin, d, changed);
  });
  return changed;
}

}  // namespace platform::ddraw
