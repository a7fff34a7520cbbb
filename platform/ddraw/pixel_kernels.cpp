#include "platform/ddraw/pixel_kernels.h"

#include <array>
#include <cassert>
#include <cstring>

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
                                          std::span<std::uint32_t> columns) {
  assert(columns.size() >= std::size_t(x.visible()));
  for (LONG d = x.dstBegin; d < x.dstEnd; ++d)
    columns[std::size_t(d - x.dstBegin)] = std::uint32_t(x.sourceOf(d) * bytes);
  return columns.first(std::size_t(x.visible()));
}

// Calls row(target row, source row) for every visible row.
template <typename Row>
void eachRow(const AxisPlan& y, bool bottomUp, Row row) {
  for (LONG i = 0; i < y.visible(); ++i) {
    const LONG d = bottomUp ? y.dstEnd - 1 - i : y.dstBegin + i;
    row(d, y.sourceOf(d));
  }
}

struct Rows {
  const BltPlan& plan;
  SourcePixels source;
  TargetPixels target;
  int sourceBytes;  // per pixel
  int targetBytes;

  BYTE* targetRow(LONG d) const {
    return target.bytes + (d - target.origin.y) * target.pitch +
           std::ptrdiff_t(plan.x.dstBegin - target.origin.x) * targetBytes;
  }
  const BYTE* sourceRow(LONG s) const { return source.bytes + s * source.pitch; }
  const BYTE* sourceSpan(LONG s) const {
    return sourceRow(s) + std::ptrdiff_t(plan.x.sourceOf(plan.x.dstBegin)) * sourceBytes;
  }
};

// Stretches every visible row, converting each pixel on the way.
template <typename In, typename Out, typename Convert>
void stretchRows(const Rows& rows, std::span<const std::uint32_t> offsets, Convert convert) {
  eachRow(rows.plan.y, false, [&](LONG d, LONG s) {
    BYTE* to = rows.targetRow(d);
    const BYTE* from = rows.sourceRow(s);
    for (std::uint32_t offset : offsets) {
      store(to, Out(convert(load<In>(from + offset))));
      to += sizeof(Out);
    }
  });
}

}  // namespace

std::uint32_t paletteColour(BYTE index) { return kPalette[index]; }

void copyPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                std::span<std::uint32_t> columns, bool sameBuffer) {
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
  const auto offsets = mapColumns(plan.x, bytes, columns);
  withPixel(format, [&]<typename P>(P) {
    using Word = typename P::Word;
    stretchRows<Word, Word>(rows, offsets, [](Word word) { return word; });
  });
}

void scanOutPixels(Format format, const BltPlan& plan, SourcePixels source, TargetPixels target,
                   std::span<std::uint32_t> columns) {
  if (plan.empty()) return;
  const int bytes = bytesPerPixel(format);
  const Rows rows{plan, source, target, bytes, sizeof(std::uint32_t)};
  const LONG width = plan.x.visible();
  withPixel(format, [&]<typename P>(P) {
    using Word = typename P::Word;
    if (!plan.x.scaled()) {
      eachRow(plan.y, false, [&](LONG d, LONG s) {
        BYTE* to = rows.targetRow(d);
        const BYTE* from = rows.sourceSpan(s);
        for (LONG i = 0; i < width; ++i)
          store(to + 4 * i, P::shown(load<Word>(from + sizeof(Word) * i)));
      });
      return;
    }
    stretchRows<Word, std::uint32_t>(rows, mapColumns(plan.x, bytes, columns), P::shown);
  });
}

}  // namespace platform::ddraw
