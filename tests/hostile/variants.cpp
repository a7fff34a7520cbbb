/*
 * Builds test inputs for an AVI reader, each a name with the bytes of a file, in two families.
 * Damaged files start from a base file: its chunks are mapped once, then each change is made on a
 * fresh copy at offsets from that map, and copies that differ from the base join the list. Crafted
 * files are written from nothing with AviWriter, around picture and sound formats with edge values
 * in their fields. The random flips draw from one generator seeded by the caller, so the order of
 * those draws is part of the result.
 */
#include "variants.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>

#include "riff_map.h"

namespace hostile {
namespace {

using namespace testsupport;

// A replacement for a header field: `name` goes into the variant's name, and `make` is given the
// value now stored, which only "flipped" uses.
struct Value {
  const char* name;
  std::function<std::uint32_t(std::uint32_t was)> make;
};

const std::vector<Value>& values32() {
  static const std::vector<Value> values{
      {"0", [](std::uint32_t) { return 0u; }},
      {"1", [](std::uint32_t) { return 1u; }},
      {"flipped", [](std::uint32_t was) { return ~was; }},
      {"huge", [](std::uint32_t) { return 0xFFFFFFFFu; }},
      {"2^31", [](std::uint32_t) { return 0x80000000u; }},
      {"2^20", [](std::uint32_t) { return 1u << 20; }},
  };
  return values;
}

// "flipped" is masked to stay within 16 bits: 0x0002 becomes 0xFFFD, where a plain ~ would set the
// upper half too.
const std::vector<Value>& values16() {
  static const std::vector<Value> values{
      {"0", [](std::uint32_t) { return 0u; }},
      {"1", [](std::uint32_t) { return 1u; }},
      {"flipped", [](std::uint32_t was) { return ~was & 0xFFFFu; }},
      {"huge", [](std::uint32_t) { return 0xFFFFu; }},
      {"2^15", [](std::uint32_t) { return 0x8000u; }},
  };
  return values;
}

struct Field {
  const char* name;
  std::size_t offset;  // in the chunk's data
  int width;           // bytes: 2 or 4
};

const Field kMainHeader[] = {
    {"microseconds per frame", 0, 4}, {"flags", 12, 4},  {"total frames", 16, 4},
    {"initial frames", 20, 4},        {"streams", 24, 4}, {"suggested buffer size", 28, 4},
    {"width", 32, 4},                 {"height", 36, 4},
};
const Field kStreamHeader[] = {
    {"type", 0, 4},   {"handler", 4, 4}, {"initial frames", 16, 4}, {"scale", 20, 4},
    {"rate", 24, 4},  {"start", 28, 4},  {"length", 32, 4},         {"suggested buffer size", 36, 4},
    {"sample size", 44, 4}, {"frame right", 52, 2}, {"frame bottom", 54, 2},
};
const Field kVideoFormat[] = {
    {"biSize", 0, 4},      {"width", 4, 4},           {"height", 8, 4},      {"planes", 12, 2},
    {"bit count", 14, 2},  {"compression", 16, 4},    {"size image", 20, 4}, {"colours used", 32, 4},
};
const Field kSoundFormat[] = {
    {"format tag", 0, 2},        {"channels", 2, 2},     {"samples per second", 4, 4},
    {"bytes per second", 8, 4},  {"block align", 12, 2}, {"bits per sample", 14, 2},
    {"extra size", 16, 2},
};

// True for ids such as "00dc" or "01wb", which begin with a two-digit stream number. Ids from the
// chunk map have four characters, so both indexes exist; the casts are there because isdigit is
// undefined for negative char values.
bool isSampleChunk(const std::string& id) {
  return std::isdigit(static_cast<unsigned char>(id[0])) &&
         std::isdigit(static_cast<unsigned char>(id[1]));
}

bool isStandardIndex(const std::string& id) { return id.rfind("ix", 0) == 0; }

std::string streamName(int stream) { return "stream " + std::to_string(stream); }

// Makes the variants of one base file.
class Damager {
 public:
  // Keeps references to the base and to the output list, so both must outlive the object. The
  // sample chunks are picked out once here, in file order, because several steps need the first
  // and the last of them.
  Damager(const NamedFile& base, std::uint32_t seed, std::vector<Variant>& out)
      : base_(base), chunks_(mapChunks(base.bytes)), random_(seed), out_(out) {
    for (const ChunkAt& chunk : chunks_)
      if (isSampleChunk(chunk.id)) samples_.push_back(chunk);
  }

  // Of these steps only flips() draws random numbers, so the others can change without altering
  // which bits it flips.
  void all() {
    truncations();
    headerFields();
    chunkSizes();
    idx1Damage();
    superIndexDamage();
    standardIndexDamage();
    flips();
    zeroings();
    frames();
  }

 private:
  // The one way into the output list. `change` runs at once on a fresh copy, so the lambdas passed
  // in may capture locals by reference and need not undo anything. A change without effect, such
  // as writing 0 over a field that is 0 already, yields no variant.
  void with(const std::string& what, const std::function<void(Bytes&)>& change) {
    Bytes copy = base_.bytes;
    change(copy);
    if (copy != base_.bytes) out_.push_back(Variant{base_.name + "/" + what, std::move(copy)});
  }

  std::size_t size() const { return base_.bytes.size(); }

  void truncateAt(const std::string& where, std::size_t length) {
    // Offsets computed from a chunk may equal the file's length, and resize would lengthen the
    // copy for anything greater.
    if (length >= size()) return;
    with("cut " + where + " (" + std::to_string(length) + " bytes)",
         [&](Bytes& b) { b.resize(length); });
  }

  void truncations() {
    for (std::size_t length : {0, 1, 4, 8, 11, 12, 16, 24}) truncateAt("at the start", length);
    for (const ChunkAt& chunk : chunks_) {
      // Cuts in the middle of the chunk's data, so that its header is whole and promises more than
      // is there: with the data at 32 and a size of 56, the file ends at byte 60.
      if (chunk.id == "avih" || chunk.id == "strh" || chunk.id == "strf" || chunk.id == "idx1" ||
          chunk.id == "indx" || isStandardIndex(chunk.id))
        truncateAt("in " + chunk.id, chunk.dataOffset() + chunk.size / 2);
      if (chunk.listType == "movi") truncateAt("at movi", chunk.payloadOffset());
      if (chunk.id == "idx1") truncateAt("before idx1", chunk.offset);
    }
    if (!samples_.empty()) {
      truncateAt("after the first chunk's header", samples_.front().dataOffset());
      truncateAt("in the first chunk", samples_.front().dataOffset() + samples_.front().size / 2);
      truncateAt("in the last chunk", samples_.back().dataOffset() + samples_.back().size / 2);
    }
    for (int tenth = 1; tenth < 10; ++tenth) truncateAt("at a tenth", size() * tenth / 10);
    truncateAt("by one byte", size() - 1);
  }

  // Makes up to six variants for a 4-byte field and five for a 2-byte one, fewer where the field
  // already holds a value. The caller must make sure that `width` bytes lie inside the file at
  // `at`.
  void setField(const std::string& where, std::size_t at, int width) {
    for (const Value& value : width == 4 ? values32() : values16()) {
      with(where + " " + value.name, [&](Bytes& b) {
        if (width == 4)
          write32(b, at, value.make(read32(b, at)));
        else
          write16(b, at, std::uint16_t(value.make(read16(b, at))));
      });
    }
  }

  template <std::size_t N>
  void fieldsOf(const ChunkAt& chunk, const Field (&fields)[N], const std::string& label) {
    // Fields that reach past the chunk's end are left out, since writing them would damage the
    // next chunk instead. In a sound format of 16 bytes "extra size" is skipped, because 16 + 2 is
    // more than 16.
    for (const Field& field : fields)
      if (field.offset + field.width <= chunk.size)
        setField(label + " " + field.name, chunk.dataOffset() + field.offset, field.width);
  }

  void headerFields() {
    if (const auto avih = findChunk(chunks_, "avih")) fieldsOf(*avih, kMainHeader, "avih");
    // Streams are numbered without gaps by the chunk map, so the first number that has no strh
    // ends the loop.
    for (int stream = 0;; ++stream) {
      const auto strh = findChunk(chunks_, "strh", stream);
      if (!strh) break;
      const std::string label = streamName(stream);
      fieldsOf(*strh, kStreamHeader, label + " strh");
      const auto strf = findChunk(chunks_, "strf", stream);
      // The stream type is the first four bytes of strh; without them there is no telling which
      // field table fits strf. Types other than "auds" are treated as video.
      if (!strf || strh->size < 4) continue;
      if (read32(base_.bytes, strh->dataOffset()) == mmioFOURCC('a', 'u', 'd', 's'))
        fieldsOf(*strf, kSoundFormat, label + " strf");
      else
        fieldsOf(*strf, kVideoFormat, label + " strf");
    }
  }

  // Gathers the chunks first and then writes eight false sizes into each, in the four bytes after
  // the id. The data stays where it is, so a reader that trusts the size looks for the next chunk
  // in the wrong place.
  void chunkSizes() {
    std::vector<ChunkAt> chosen;
    const auto choose = [&](std::optional<ChunkAt> chunk) {
      if (chunk) chosen.push_back(*chunk);
    };
    choose(findChunk(chunks_, "RIFF"));
    choose(findList(chunks_, "hdrl"));
    choose(findChunk(chunks_, "avih"));
    // Takes the lists and headers of the first two streams only, which keeps the number of
    // variants down for files with more.
    for (int stream = 0; stream < 2; ++stream) {
      for (const ChunkAt& chunk : chunks_)
        if (chunk.stream == stream && (chunk.listType == "strl" || chunk.id == "strh" ||
                                       chunk.id == "strf" || chunk.id == "indx"))
          chosen.push_back(chunk);
    }
    choose(findList(chunks_, "movi"));
    choose(findList(chunks_, "AVIX"));
    choose(findChunk(chunks_, "idx1"));
    for (const ChunkAt& chunk : chunks_)
      if (isStandardIndex(chunk.id)) {
        chosen.push_back(chunk);
        break;
      }
    if (!samples_.empty()) {
      chosen.push_back(samples_.front());
      chosen.push_back(samples_.back());
    }
    for (const ChunkAt& chunk : chosen) {
      const std::string label = chunk.id + (chunk.listType.empty() ? "" : " " + chunk.listType) +
                                " at " + std::to_string(chunk.offset) + " size";
      const std::uint32_t was = chunk.size;
      // A size of 100 gives 99, 101 and 202. The + 2 makes "doubled" differ from an original size
      // of 0, and "one less" than 0 becomes 0xFFFFFFFF. "wrapping" is chosen so that adding the 8
      // header bytes gives 0 in 32-bit arithmetic.
      const std::pair<const char*, std::uint32_t> sizes[] = {
          {"0", 0},        {"1", 1},          {"one less", was - 1}, {"one more", was + 1},
          {"doubled", was * 2 + 2}, {"2^31-1", 0x7FFFFFFF}, {"huge", 0xFFFFFFFF}, {"wrapping", 0xFFFFFFF8},
      };
      for (const auto& [name, value] : sizes)
        with(label + " " + name, [&, value = value](Bytes& b) { write32(b, chunk.offset + 4, value); });
    }
  }

  // idx1 entries are 16 bytes: id, flags, offset and size.
  void idx1Damage() {
    const auto idx1 = findChunk(chunks_, "idx1");
    const auto movi = findList(chunks_, "movi");
    // Two entries are the least with which copying the first over the others, or reversing the
    // order, can change anything.
    if (!idx1 || !movi || idx1->size < 32) return;
    // Rounds down, so a trailing part of an entry is left alone: 40 bytes count as two entries.
    const std::size_t entries = idx1->size / 16;
    const std::size_t first = idx1->dataOffset();
    using Change = std::function<void(Bytes&, std::size_t entry)>;
    // Applies `change` to every whole entry within one variant; `at` is where the entry starts in
    // the file, so at + 8 is its offset field and at + 12 its size.
    const auto each = [&](const std::string& what, const Change& change) {
      with("idx1 " + what, [&](Bytes& b) {
        for (std::size_t n = 0; n < entries; ++n) change(b, first + n * 16);
      });
    };
    const auto offsets = [&](const std::string& what, std::uint32_t offset) {
      each("offsets " + what, [&](Bytes& b, std::size_t at) { write32(b, at + 8, offset); });
    };
    offsets("past the end", std::uint32_t(size() + 100));
    offsets("huge", 0xFFFFFFF0);
    offsets("at the file's start", 0);
    // Offsets in idx1 may count from the "movi" list type or from the start of the file, hence the
    // two forms. With that list type at 2008 and idx1 at 10000 this one stores 7992, which leads
    // back to 10000.
    offsets("at idx1 itself, from movi", std::uint32_t(idx1->offset - movi->dataOffset()));
    offsets("at idx1 itself, absolute", std::uint32_t(idx1->offset));
    each("offsets one byte on", [](Bytes& b, std::size_t at) { write32(b, at + 8, read32(b, at + 8) + 1); });
    each("sizes huge", [](Bytes& b, std::size_t at) { write32(b, at + 12, 0x7FFFFFFF); });
    each("sizes 2^31 and more", [](Bytes& b, std::size_t at) { write32(b, at + 12, 0x80000000u | read32(b, at + 12)); });
    each("sizes 0", [](Bytes& b, std::size_t at) { write32(b, at + 12, 0); });
    each("sizes one more", [](Bytes& b, std::size_t at) { write32(b, at + 12, read32(b, at + 12) + 1); });
    // The first entry is copied onto itself, which memmove allows and memcpy does not.
    each("every entry the first", [&](Bytes& b, std::size_t at) { std::memmove(b.data() + at, b.data() + first, 16); });
    // Changes only the two digits of the id, so the entry keeps its chunk type but names stream
    // 99.
    each("stream numbers unknown", [](Bytes& b, std::size_t at) { b[at] = b[at + 1] = std::byte{'9'}; });
    each("no key frames", [](Bytes& b, std::size_t at) { write32(b, at + 4, 0); });
    each("all list entries", [](Bytes& b, std::size_t at) { write32(b, at + 4, 1); });
    // Swaps from both ends towards the middle: of five entries 0 and 4 change places, then 1 and
    // 3, and entry 2 stays.
    with("idx1 backwards", [&](Bytes& b) {
      for (std::size_t n = 0; n < entries / 2; ++n)
        std::swap_ranges(b.begin() + std::ptrdiff_t(first + n * 16), b.begin() + std::ptrdiff_t(first + n * 16 + 16),
                         b.begin() + std::ptrdiff_t(first + (entries - 1 - n) * 16));
    });
    with("idx1 zeroed", [&](Bytes& b) { std::fill_n(b.begin() + std::ptrdiff_t(first), idx1->size, std::byte{0}); });
    // Shortens only the stated size. With 64 bytes it says 56, three entries and a half, and the
    // last 8 bytes stay behind where the next chunk would be looked for.
    with("idx1 ends in half an entry", [&](Bytes& b) { write32(b, idx1->offset + 4, idx1->size - 8); });
  }

  // An indx chunk holds 24 bytes of header and then entries of 16: a 64-bit file offset, a size
  // and a duration. The offsets tried here lead out of the file, back to the index itself or to
  // places where no chunk starts.
  void superIndexDamage() {
    for (int stream = 0; stream < 2; ++stream) {
      const auto indx = findChunk(chunks_, "indx", stream);
      // 40 is the header and one entry, the least that the writes to the first entry need.
      if (!indx || indx->size < 40) continue;
      const std::string label = streamName(stream) + " indx";
      const std::size_t at = indx->dataOffset();
      setField(label + " longs per entry", at, 2);
      setField(label + " entries in use", at + 4, 4);
      with(label + " of standard type", [&](Bytes& b) { b[at + 3] = std::byte{1}; });
      with(label + " of unknown sub type", [&](Bytes& b) { b[at + 2] = std::byte{0x7F}; });
      const std::size_t entry = at + 24;
      const std::pair<const char*, std::uint64_t> offsets[] = {
          {"at itself", indx->offset},        {"at the file's start", 0},
          {"past the end", size() + 64},      {"huge", ~std::uint64_t{0}},
          {"inside its own entries", entry},  {"in the middle of a chunk", indx->offset + 2},
      };
      for (const auto& [name, offset] : offsets)
        with(label + " first part " + name, [&, offset = offset](Bytes& b) {
          // The 64-bit offset is stored as two halves, the low one first.
          write32(b, entry, std::uint32_t(offset));
          write32(b, entry + 4, std::uint32_t(offset >> 32));
        });
      setField(label + " first part size", entry + 8, 4);
      setField(label + " first part duration", entry + 12, 4);
      with(label + " second part the first", [&](Bytes& b) {
        std::memmove(b.data() + entry + 16, b.data() + entry, 16);
      });
      // Raises the count to what the chunk has room for: a size of 4120 gives (4120 - 24) / 16 =
      // 256. If the count is that already, no variant is made.
      with(label + " every slot in use", [&](Bytes& b) { write32(b, at + 4, (indx->size - 24) / 16); });
    }
  }

  // Damages the first standard index that has its 24-byte header and at least one 8-byte entry.
  // Entry offsets are relative to the 64-bit base at + 12, so one false base moves all of them at
  // once.
  void standardIndexDamage() {
    std::optional<ChunkAt> ix;
    for (const ChunkAt& chunk : chunks_)
      if (isStandardIndex(chunk.id) && chunk.size >= 32) {
        ix = chunk;
        break;
      }
    if (!ix) return;
    const std::string label = ix->id;
    const std::size_t at = ix->dataOffset();
    setField(label + " longs per entry", at, 2);
    setField(label + " entries in use", at + 4, 4);
    with(label + " of super type", [&](Bytes& b) { b[at + 3] = std::byte{0}; });
    const std::pair<const char*, std::uint64_t> bases[] = {
        {"0", 0}, {"past the end", size()}, {"huge", ~std::uint64_t{0}}, {"at itself", ix->offset},
    };
    for (const auto& [name, base] : bases)
      with(label + " base offset " + name, [&, base = base](Bytes& b) {
        write32(b, at + 12, std::uint32_t(base));
        write32(b, at + 16, std::uint32_t(base >> 32));
      });
    setField(label + " first entry offset", at + 24, 4);
    setField(label + " first entry size", at + 28, 4);
    with(label + " entries all the first", [&](Bytes& b) {
      // Begins at the second entry and stops before a partial one: with 48 bytes of data the
      // entries at 32 and 40 are overwritten.
      for (std::size_t e = at + 32; e + 8 <= ix->dataOffset() + ix->size; e += 8)
        std::memmove(b.data() + e, b.data() + at + 24, 8);
    });
  }

  // Flips bits in the range from `from` up to but not including `to`; an empty range gives nothing
  // and draws nothing. The same seed is sure to repeat the same flips only with the same compiler
  // and standard library, since the standard does not fix how the distributions map numbers.
  void flipBytes(const std::string& where, std::size_t from, std::size_t to, int count, int variants) {
    if (to <= from) return;
    std::uniform_int_distribution<std::size_t> position(from, to - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    for (int v = 0; v < variants; ++v) {
      std::vector<std::pair<std::size_t, int>> flips;
      // The number of flips goes round in threes: a count of 4 with six variants gives 4, 5, 6, 4,
      // 5 and 6. They are drawn before the copy is made because the variant's name states how many
      // there are. A bit drawn twice is flipped back.
      for (int f = 0; f < count + v % 3; ++f) flips.emplace_back(position(random_), bit(random_));
      with(std::to_string(flips.size()) + " bits flipped " + where + " #" + std::to_string(v), [&](Bytes& b) {
        for (const auto& [at, which] : flips) b[at] ^= std::byte(1u << which);
      });
    }
  }

  void flips() {
    const auto movi = findList(chunks_, "movi");
    // Everything before the first movi payload counts as headers; without a movi list that is the
    // whole file.
    const std::size_t headerEnd = movi ? movi->payloadOffset() : size();
    flipBytes("in the headers", 0, headerEnd, 1, 10);
    flipBytes("anywhere", 0, size(), 4, 6);
    if (const auto idx1 = findChunk(chunks_, "idx1"))
      flipBytes("in idx1", idx1->dataOffset(), idx1->dataOffset() + idx1->size, 2, 4);
    if (const auto indx = findChunk(chunks_, "indx"))
      flipBytes("in indx", indx->dataOffset(), indx->dataOffset() + indx->size, 2, 3);
  }

  // Cuts `count` to what is left after `from`, so callers pass size() to mean "to the end". `from`
  // itself must not lie past the end, or the subtraction would wrap.
  void zero(const std::string& what, std::size_t from, std::size_t count) {
    with("zeroed " + what, [&](Bytes& b) {
      std::fill_n(b.begin() + std::ptrdiff_t(from), std::min(count, b.size() - from), std::byte{0});
    });
  }

  void zeroings() {
    // The list type was skipped and is taken off the size too. This cannot go below 0, as the
    // chunk map gives a list type only to chunks of 4 bytes or more.
    if (const auto hdrl = findList(chunks_, "hdrl")) zero("hdrl", hdrl->payloadOffset(), hdrl->size - 4);
    for (int stream = 0; stream < 2; ++stream) {
      if (const auto strh = findChunk(chunks_, "strh", stream))
        zero(streamName(stream) + " strh", strh->dataOffset(), strh->size);
      if (const auto strf = findChunk(chunks_, "strf", stream))
        zero(streamName(stream) + " strf", strf->dataOffset(), strf->size);
    }
    if (const auto movi = findList(chunks_, "movi")) zero("movi", movi->payloadOffset(), movi->size - 4);
    zero("after the RIFF header", 12, size());
    zero("the last quarter", size() - size() / 4, size());
  }

  // Overwrites picture data and leaves headers, sizes and indexes as they are, so that the
  // container still reads well and the damage reaches the decoder.
  void frames() {
    // The third character tells pictures from sound: "00dc" and "00db" have a 'd' there, "01wb" a
    // 'w'. The first sample chunk may be sound, hence the search.
    const auto isVideo = [](const ChunkAt& c) { return c.id[2] == 'd'; };
    const auto video = std::find_if(samples_.begin(), samples_.end(), isVideo);
    if (video == samples_.end()) return;
    with("first frame garbage", [&](Bytes& b) {
      const Bytes noise = patternBytes(video->size, 3);
      std::copy(noise.begin(), noise.end(), b.begin() + std::ptrdiff_t(video->dataOffset()));
    });
    with("every frame garbage", [&](Bytes& b) {
      for (const ChunkAt& chunk : samples_) {
        if (!isVideo(chunk)) continue;
        // The chunk's offset serves as the second argument so that it differs from frame to frame.
        const Bytes noise = patternBytes(chunk.size, int(chunk.offset));
        std::copy(noise.begin(), noise.end(), b.begin() + std::ptrdiff_t(chunk.dataOffset()));
      }
    });
    with("every frame's first half zeroed", [&](Bytes& b) {
      for (const ChunkAt& chunk : samples_)
        if (isVideo(chunk))
          std::fill_n(b.begin() + std::ptrdiff_t(chunk.dataOffset()), chunk.size / 2, std::byte{0});
    });
  }

  const NamedFile& base_;
  // These offsets stay valid throughout, because every change starts from an unaltered copy of the
  // base.
  const std::vector<ChunkAt> chunks_;
  std::vector<ChunkAt> samples_;  // sample chunks of every stream, in file order
  std::mt19937 random_;
  std::vector<Variant>& out_;
};

// ---- Files written with formats that no base file has ----

constexpr DWORD kRate = 15;
constexpr int kFrames = 4;

struct Picture {
  BITMAPINFOHEADER header;
  Bytes table;  // what follows the header when the format is whole
};

// Gives a small picture format with the table that belongs to it: colours for the palette kinds,
// three masks for the bit field kinds, nothing for "rgb24". A kind that is not named here comes
// out as 32-bit bit fields.
Picture picture(const std::string& kind) {
  constexpr LONG width = 16, height = 8;
  if (kind == "rgb24") return {bitmapHeader(width, height, 24), {}};
  if (kind == "pal8") return {bitmapHeader(width, height, 8), patternBytes(256 * 4, 1)};
  if (kind == "pal4") return {bitmapHeader(width, height, 4), patternBytes(16 * 4, 2)};
  const bool is565 = kind == "bitfields565";
  BITMAPINFOHEADER header = bitmapHeader(width, height, is565 ? 16 : 32, BI_BITFIELDS);
  Bytes masks(12);
  // Red, green and blue masks, in that order. Blue is built from a shared part: 0x1F alone for
  // 5-6-5, and 0x1F | 0xE0 = 0xFF for 32 bits.
  const std::uint32_t values[] = {is565 ? 0xF800u : 0xFF0000u, is565 ? 0x07E0u : 0x00FF00u, 0x001Fu | (is565 ? 0u : 0xE0u)};
  std::memcpy(masks.data(), values, 12);
  return {header, masks};
}

// A file with one video stream whose format is `format`, frames of
// `frameBytes` each, and PCM sound when given.
Bytes fileWith(const Bytes& format, std::size_t frameBytes, const WAVEFORMATEX* sound = nullptr,
                std::size_t soundFormatBytes = sizeof(WAVEFORMATEX), StreamHeaderFields video = {.rate = kRate}) {
  AviWriter avi;
  const int v = avi.addStream(StreamSpec{mmioFOURCC('v', 'i', 'd', 's'), video, format});
  // -1 marks a file without sound, and the loop below then adds picture chunks only.
  const int s = sound ? avi.addStream(soundStream(*sound, {}, soundFormatBytes)) : -1;
  for (int n = 0; n < kFrames; ++n) {
    avi.addChunk(v, patternBytes(frameBytes, n), "db");
    if (s >= 0) avi.addChunk(s, patternBytes(1470, n));
  }
  return avi.build().bytes;
}

// Stores the header in exactly `headerBytes` bytes, whatever its biSize says, and puts the table
// right behind. With 12 the header is cut short; with 124 its 40 bytes are followed by 84 zeros
// and the table starts at 124.
Bytes formatBytes(const BITMAPINFOHEADER& header, std::size_t headerBytes, const Bytes& table) {
  Bytes format(headerBytes + table.size());
  std::memcpy(format.data(), &header, std::min(headerBytes, sizeof header));
  std::copy(table.begin(), table.end(), format.begin() + std::ptrdiff_t(headerBytes));
  return format;
}

// Tries header sizes around the known ones, with the frames still sized for the correct header, so
// biSize and the stored format are what is wrong. Kinds without a table skip the second form,
// which would equal the first.
void headerSizes(std::vector<Variant>& out) {
  const WAVEFORMATEX pcm = pcmFormat(2, 22050, 16);
  for (const char* kind : {"rgb24", "pal8", "pal4", "bitfields565", "bitfields32"}) {
    const Picture p = picture(kind);
    const std::size_t frame = uncompressedFrame(p.header, 0).size();
    for (const DWORD size : {0u, 1u, 12u, 16u, 39u, 41u, 42u, 44u, 46u, 48u, 50u, 51u, 52u, 53u, 56u,
                             60u, 64u, 100u, 107u, 108u, 109u, 120u, 124u, 125u, 1000u}) {
      BITMAPINFOHEADER header = p.header;
      header.biSize = size;
      const std::string name = std::string("crafted_header_size/") + kind + " biSize " + std::to_string(size);
      // At least one byte is stored, so a biSize of 0 still comes with a format that is not empty.
      const std::size_t stored = std::max<std::size_t>(size, 1);
      out.push_back({name + ", no table", fileWith(formatBytes(header, stored, {}), frame, &pcm)});
      if (!p.table.empty())
        out.push_back({name + ", table after it", fileWith(formatBytes(header, stored, p.table), frame, &pcm)});
      // Here biSize claims more header than is stored: with 108 only 40 bytes are there, and the
      // table lies where the reader expects the rest of the header.
      if (size > 40)
        out.push_back({name + ", format of 40 bytes", fileWith(formatBytes(header, 40, p.table), frame)});
    }
  }
}

// Sets the stated number of colours against the number stored. At 4 bits, 17 colours need 68 bytes
// and the smaller table has 64; at 8 bits, 0 stands for all 256 colours, 1024 bytes, of which that
// table again holds 64.
void palettes(std::vector<Variant>& out) {
  for (const WORD bits : {1, 2, 4, 8}) {
    for (const DWORD used : {0u, 1u, 2u, 15u, 16u, 17u, 255u, 256u, 257u, 0xFFFFFFFFu}) {
      BITMAPINFOHEADER header = bitmapHeader(16, 8, bits);
      header.biClrUsed = used;
      const std::size_t frame = uncompressedFrame(header, 0).size();
      const std::string name = "crafted_palette/" + std::to_string(bits) + " bits, " +
                               std::to_string(used) + " colours used";
      out.push_back({name + ", 16 entries", fileWith(formatBytes(header, 40, patternBytes(64, 5)), frame)});
      out.push_back({name + ", 256 entries", fileWith(formatBytes(header, 40, patternBytes(1024, 5)), frame)});
    }
  }
}

// Pairs one plain 24-bit picture format with sound formats that are wrong in a field or cut short,
// so that a failure points to the sound side.
void soundFormats(std::vector<Variant>& out) {
  const BITMAPINFOHEADER header = bitmapHeader(16, 8, 24);
  const Bytes format = formatBytes(header, 40, {});
  const std::size_t frame = uncompressedFrame(header, 0).size();
  struct Case {
    const char* name;
    std::function<void(WAVEFORMATEX&)> change;
    // How much of the structure is written to the file; the cases below 18 cut it off inside or
    // before its last fields.
    std::size_t formatBytes = sizeof(WAVEFORMATEX);
  };
  const std::vector<Case> cases{
      {"block align 0", [](WAVEFORMATEX& w) { w.nBlockAlign = 0; }},
      {"block align 1", [](WAVEFORMATEX& w) { w.nBlockAlign = 1; }},
      {"block align 3", [](WAVEFORMATEX& w) { w.nBlockAlign = 3; }},
      {"block align doubled", [](WAVEFORMATEX& w) { w.nBlockAlign = 8; }},
      {"block align huge", [](WAVEFORMATEX& w) { w.nBlockAlign = 0xFFFF; }},
      {"bits 0", [](WAVEFORMATEX& w) { w.wBitsPerSample = 0; }},
      {"bits 1", [](WAVEFORMATEX& w) { w.wBitsPerSample = 1; }},
      {"bits 7", [](WAVEFORMATEX& w) { w.wBitsPerSample = 7; }},
      {"bits 12", [](WAVEFORMATEX& w) { w.wBitsPerSample = 12; }},
      {"bits 24", [](WAVEFORMATEX& w) { w.wBitsPerSample = 24; }},
      {"bits 32", [](WAVEFORMATEX& w) { w.wBitsPerSample = 32; }},
      {"bits 64", [](WAVEFORMATEX& w) { w.wBitsPerSample = 64; }},
      {"bits huge", [](WAVEFORMATEX& w) { w.wBitsPerSample = 0xFFFF; }},
      {"channels 0", [](WAVEFORMATEX& w) { w.nChannels = 0; }},
      {"channels 3", [](WAVEFORMATEX& w) { w.nChannels = 3; }},
      {"channels 8", [](WAVEFORMATEX& w) { w.nChannels = 8; }},
      {"channels huge", [](WAVEFORMATEX& w) { w.nChannels = 0xFFFF; }},
      {"rate 0", [](WAVEFORMATEX& w) { w.nSamplesPerSec = 0; }},
      {"rate 1", [](WAVEFORMATEX& w) { w.nSamplesPerSec = 1; }},
      {"rate 999", [](WAVEFORMATEX& w) { w.nSamplesPerSec = 999; }},
      {"rate huge", [](WAVEFORMATEX& w) { w.nSamplesPerSec = 0xFFFFFFFF; }},
      {"bytes per second 0", [](WAVEFORMATEX& w) { w.nAvgBytesPerSec = 0; }},
      {"bytes per second 1", [](WAVEFORMATEX& w) { w.nAvgBytesPerSec = 1; }},
      {"bytes per second halved", [](WAVEFORMATEX& w) { w.nAvgBytesPerSec /= 2; }},
      {"bytes per second huge", [](WAVEFORMATEX& w) { w.nAvgBytesPerSec = 0xFFFFFFFF; }},
      {"all fields huge", [](WAVEFORMATEX& w) {
         w.nChannels = 0xFFFF;
         w.nSamplesPerSec = w.nAvgBytesPerSec = 0xFFFFFFFF;
         w.nBlockAlign = w.wBitsPerSample = 0xFFFF;
       }},
      {"extra size huge", [](WAVEFORMATEX& w) { w.cbSize = 0xFFFF; }},
      {"extra size 22", [](WAVEFORMATEX& w) { w.cbSize = 22; }},
      {"format of 14 bytes", [](WAVEFORMATEX&) {}, 14},
      {"format of 15 bytes", [](WAVEFORMATEX&) {}, 15},
      {"format of 16 bytes", [](WAVEFORMATEX&) {}, 16},
      {"format of 17 bytes", [](WAVEFORMATEX&) {}, 17},
      {"format of 12 bytes", [](WAVEFORMATEX&) {}, 12},
  };
  for (const Case& c : cases) {
    // Each case starts from the same 16-bit stereo format, whose right block align is 2 * 16 / 8 =
    // 4.
    WAVEFORMATEX pcm = pcmFormat(2, 22050, 16);
    c.change(pcm);
    out.push_back({std::string("crafted_pcm/") + c.name, fileWith(format, frame, &pcm, c.formatBytes)});
  }
}

// Varies the frame rate first, which is rate over scale, so 30000 over 1001 is about 29.97 a
// second and a scale of 0 has no quotient. Then it varies the picture size stated in the format.
void ratesAndSizes(std::vector<Variant>& out) {
  const WAVEFORMATEX pcm = pcmFormat(1, 11025, 8);
  const BITMAPINFOHEADER header = bitmapHeader(16, 8, 24);
  const std::size_t frame = uncompressedFrame(header, 0).size();
  const std::pair<DWORD, DWORD> rates[] = {
      {0, 1}, {1, 0}, {1, 1}, {1000, 1}, {2000, 1}, {1, 1000}, {30000, 1001}, {3, 2},
      {0xFFFFFFFF, 1}, {1, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}, {999, 1000},
  };
  for (const auto& [rate, scale] : rates)
    out.push_back({"crafted_rate/" + std::to_string(rate) + " over " + std::to_string(scale),
                   fileWith(formatBytes(header, 40, {}), frame, &pcm, sizeof pcm, {.scale = scale, .rate = rate})});
  // Pictures whose header alone claims far more memory than the file holds.
  const std::pair<LONG, LONG> sizes[] = {
      {1, 1},     {8192, 1}, {1, 8192},  {8193, 1},        {8192, 4320}, {8192, 4321},
      {16384, 16384}, {65536, 1}, {0x7FFFFFFF, 1}, {1, -1}, {16, LONG(0x80000000)}, {-5, 8},
      {1000000, 64}, {64, 1000000},
  };
  for (const auto& [width, height] : sizes) {
    // Written small, then given the size it claims: the writer derives
    // other fields from it that such a size would overflow.
    Bytes file = fileWith(formatBytes(bitmapHeader(1, 1, 24), 40, {}), 64, &pcm);
    // Stream 0 is the picture, as fileWith adds it before the sound, so its strf is taken without
    // a check.
    const auto strf = findChunk(mapChunks(file), "strf", 0);
    // Width and height follow the 4 bytes of biSize. Negative ones are stored in two's complement:
    // -5 becomes 0xFFFFFFFB.
    write32(file, strf->dataOffset() + 4, std::uint32_t(width));
    write32(file, strf->dataOffset() + 8, std::uint32_t(height));
    out.push_back({"crafted_size/" + std::to_string(width) + " by " + std::to_string(height), std::move(file)});
  }
}

}  // namespace

std::vector<Variant> damagedVariants(const NamedFile& base, std::uint32_t seed) {
  std::vector<Variant> variants;
  Damager(base, seed, variants).all();
  return variants;
}

// Needs no base file and no seed: the cases are fixed tables, so their number and order change
// only when those are edited.
std::vector<Variant> craftedVariants() {
  std::vector<Variant> variants;
  headerSizes(variants);
  palettes(variants);
  soundFormats(variants);
  ratesAndSizes(variants);
  return variants;
}

}  // namespace hostile
