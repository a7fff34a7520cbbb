// How the decompressor's fuzz target reads its input, and how its seeds are
// written:
//   byte 0      what to do: bits 0-2 the output format (modulo the six
//               kinds), bit 3 a second BEGIN with the next kind halfway
//               through the frames, bit 4 a QUERY for any output first
//   bytes 1-4   the stream's preferred handler
//   bytes 5-8   n, the length of the input format (little-endian)
//   n bytes     the input format: a BITMAPINFOHEADER and what follows it
//   then frames, each a 4-byte little-endian length and that many bytes.
// Lengths that run past the input are cut at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace fuzzvcm {

inline constexpr std::uint8_t kSecondBegin = 0x08;
inline constexpr std::uint8_t kQueryFirst = 0x10;

struct Input {
  std::uint8_t control = 0;
  std::uint32_t handler = 0;
  std::span<const std::uint8_t> format;
  std::vector<std::span<const std::uint8_t>> frames;
};

inline Input parse(std::span<const std::uint8_t> data, std::size_t maxFrames) {
  Input input;
  const auto take32 = [&data]() {
    std::uint32_t value = 0;
    const std::size_t n = data.size() < 4 ? data.size() : 4;
    std::memcpy(&value, data.data(), n);
    data = data.subspan(n);
    return value;
  };
  const auto takeBytes = [&data](std::uint32_t count) {
    const std::size_t n = count < data.size() ? count : data.size();
    const auto bytes = data.first(n);
    data = data.subspan(n);
    return bytes;
  };
  if (data.empty()) return input;
  input.control = data[0];
  data = data.subspan(1);
  input.handler = take32();
  input.format = takeBytes(take32());
  while (!data.empty() && input.frames.size() < maxFrames) input.frames.push_back(takeBytes(take32()));
  return input;
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(value >> shift));
}

template <typename Bytes>
std::vector<std::uint8_t> encode(std::uint8_t control, std::uint32_t handler, const Bytes& format,
                                 const std::vector<Bytes>& frames) {
  std::vector<std::uint8_t> out{control};
  put32(out, handler);
  const auto append = [&out](const Bytes& bytes) {
    put32(out, std::uint32_t(bytes.size()));
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    out.insert(out.end(), first, first + bytes.size());
  };
  append(format);
  for (const Bytes& frame : frames) append(frame);
  return out;
}

}  // namespace fuzzvcm
