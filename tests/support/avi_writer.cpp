/*
 * Builds AVI files in memory from queued streams and chunks, then lets them be saved or have their
 * indexes disabled on disk. A one-shot builder measures the chunks first, because the headers
 * precede the data they describe, then appends headers, movie data and indexes to a single growing
 * buffer. Sizes and super index entries are written as zeros and patched once known. The builder's
 * steps share absolute offsets into that buffer, so they depend on running in the order build()
 * gives.
 */
#include "avi_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testsupport {
namespace {

constexpr FOURCC kVideo = mmioFOURCC('v', 'i', 'd', 's');
constexpr FOURCC kSound = mmioFOURCC('a', 'u', 'd', 's');
constexpr DWORD kHasIndex = 0x10;
constexpr DWORD kIsInterleaved = 0x100;
constexpr DWORD kListEntry = 0x01;
constexpr DWORD kKeyFrame = 0x10;
// Slots are reserved before the number of RIFF parts is known; a stream that needs more makes the
// build throw.
constexpr std::size_t kSuperIndexSlots = 256;

FOURCC fourcc(const char (&text)[5]) { return mmioFOURCC(text[0], text[1], text[2], text[3]); }

// Stream 12 with "wb" gives "12wb". Two decimal digits limit the number to 99, which addStream()
// enforces.
FOURCC chunkId(int stream, const char (&twoLetters)[3]) {
  return mmioFOURCC(char('0' + stream / 10), char('0' + stream % 10), twoLetters[0], twoLetters[1]);
}

template <typename T>
Bytes bytesOf(const T& value, std::size_t size = sizeof(T)) {
  // A size beyond the value leaves zero bytes after it, and a smaller one cuts it off: 16 bytes of
  // a WAVEFORMATEX drop cbSize.
  Bytes bytes(size);
  std::memcpy(bytes.data(), &value, std::min(size, sizeof(T)));
  return bytes;
}

// The file being built, with chunks opened and closed around their data.
class Sink {
 public:
  std::uint64_t position() const { return bytes.size(); }
  // Numbers are copied in the host's byte order, which matches RIFF's little-endian fields on a
  // little-endian machine.
  void u16(std::uint16_t v) { put(&v, 2); }
  void u32(std::uint32_t v) { put(&v, 4); }
  void u64(std::uint64_t v) { put(&v, 8); }
  void data(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void zeros(std::size_t n) { bytes.resize(bytes.size() + n); }

  // Returns where the chunk starts, for close().
  std::uint64_t open(FOURCC id) {
    const std::uint64_t start = position();
    u32(id);
    // Holds the place of the size until close() patches it.
    u32(0);
    return start;
  }
  std::uint64_t openList(FOURCC kind, FOURCC type) {
    const std::uint64_t start = open(kind);
    u32(type);
    return start;
  }
  // The size leaves out the 8-byte header and the pad byte: a chunk at 100 with 7 data bytes ends
  // at 115, stores 7, and is padded to 116. Nested chunks must be closed innermost first, so that
  // the outer size covers them and their padding.
  void close(std::uint64_t start) {
    patch32(start + 4, std::uint32_t(position() - start - 8));
    if (position() % 2) zeros(1);
  }
  std::uint64_t chunk(FOURCC id, const Bytes& payload) {
    const std::uint64_t start = open(id);
    data(payload);
    close(start);
    return start;
  }
  // Overwrites bytes already written; the range must lie inside the buffer, which does not grow
  // here.
  void patch32(std::uint64_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
  void patch64(std::uint64_t at, std::uint64_t v) { std::memcpy(&bytes[at], &v, 8); }

  Bytes bytes;

 private:
  void put(const void* v, std::size_t n) {
    const auto* p = static_cast<const std::byte*>(v);
    bytes.insert(bytes.end(), p, p + n);
  }
};

std::uint16_t blockAlignOf(const StreamSpec& s) {
  // nBlockAlign occupies bytes 12 and 13 of the format, so anything shorter than 14 bytes yields
  // 0.
  if (s.type != kSound || s.format.size() < 14) return 0;
  std::uint16_t align;
  std::memcpy(&align, &s.format[12], 2);
  return align;
}

// The two letters of a stream's sample chunk ids.
const char (&usualLetters(const StreamSpec& s))[3] {
  if (s.type == kSound) return "wb";
  // A format too short to reach biCompression, at bytes 16 to 19, counts as uncompressed.
  std::uint32_t compression = BI_RGB;
  if (s.format.size() >= 20) std::memcpy(&compression, &s.format[16], 4);
  return compression == BI_RGB ? "db" : "dc";
}

// A FOURCC keeps its first character in the lowest byte, so the shift drops the stream digits and
// leaves the two letters.
bool isPaletteChange(FOURCC id) { return (id >> 16) == DWORD('p' | 'c' << 8); }

// Totals gathered before writing starts, since the headers quote them.
struct StreamFacts {
  DWORD samples = 0;
  DWORD largestChunk = 0;
  // For sound, 0 makes a chunk count as one sample; otherwise samples are blocks of this many
  // bytes.
  DWORD sampleSize = 0;
};

// One stream's chunks within one RIFF part, for its standard index.
struct PartIndex {
  // File position that the standard index's 32-bit offsets are relative to.
  std::uint64_t firstData = 0;
  std::vector<ChunkPlacement> chunks;
};

}  // namespace

StreamSpec videoStream(const BITMAPINFOHEADER& format, StreamHeaderFields header,
                       const Bytes& extra) {
  StreamSpec spec{.type = kVideo, .header = std::move(header), .format = bytesOf(format, sizeof format + extra.size())};
  std::copy(extra.begin(), extra.end(), spec.format.begin() + sizeof format);
  // A negative biHeight marks a top-down picture, so the frame takes its magnitude.
  if (!spec.header.frame) spec.header.frame = RECT{0, 0, format.biWidth, std::abs(format.biHeight)};
  return spec;
}

StreamSpec soundStream(const WAVEFORMATEX& format, StreamHeaderFields header,
                       std::size_t formatBytes) {
  StreamSpec spec{.type = kSound, .header = std::move(header), .format = bytesOf(format, formatBytes)};
  // This pair is the StreamHeaderFields default and is treated as unset, even when passed
  // explicitly. For 16-bit mono at 11025 Hz it becomes scale 2 and rate 22050, that is 11025
  // blocks a second.
  if (spec.header.scale == 1 && spec.header.rate == 25) {
    spec.header.scale = format.nBlockAlign;
    spec.header.rate = format.nAvgBytesPerSec;
  }
  return spec;
}

BITMAPINFOHEADER bitmapHeader(LONG width, LONG height, WORD bitCount, DWORD compression) {
  // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4 words or 16
  // bytes.
  const DWORD stride = (DWORD(width) * bitCount + 31) / 32 * 4;
  return BITMAPINFOHEADER{
      .biSize = sizeof(BITMAPINFOHEADER),
      .biWidth = width,
      .biHeight = height,
      .biPlanes = 1,
      .biBitCount = bitCount,
      .biCompression = compression,
      .biSizeImage = compression == BI_RGB ? stride * DWORD(std::abs(height)) : 0,
      .biXPelsPerMeter = 0,
      .biYPelsPerMeter = 0,
      .biClrUsed = 0,
      .biClrImportant = 0,
  };
}

WAVEFORMATEX pcmFormat(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample) {
  const WORD blockAlign = WORD(channels * bitsPerSample / 8);
  return WAVEFORMATEX{
      .wFormatTag = WAVE_FORMAT_PCM,
      .nChannels = channels,
      .nSamplesPerSec = samplesPerSecond,
      .nAvgBytesPerSec = samplesPerSecond * blockAlign,
      .nBlockAlign = blockAlign,
      .wBitsPerSample = bitsPerSample,
      .cbSize = 0,
  };
}

Bytes patternBytes(std::size_t size, int seed) {
  Bytes bytes(size);
  // Without the added 1, seed 0 would start from state 0.
  std::uint32_t state = 0x9E3779B9u * std::uint32_t(seed + 1);
  for (std::byte& b : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    b = std::byte(state >> 24);
  }
  return bytes;
}

Bytes uncompressedFrame(const BITMAPINFOHEADER& format, int seed) {
  // Must stay the same rounding as in bitmapHeader(), so that an uncompressed payload's size
  // equals biSizeImage.
  const std::size_t stride = (std::size_t(format.biWidth) * format.biBitCount + 31) / 32 * 4;
  return patternBytes(stride * std::size_t(std::abs(format.biHeight)), seed);
}

Bytes pcmSound(const WAVEFORMATEX& format, std::size_t samples, int seed) {
  return patternBytes(samples * format.nBlockAlign, seed);
}

Bytes paletteChange(BYTE first, std::span<const RGBQUAD> colours) {
  if (colours.empty() || colours.size() > 256) throw std::logic_error("1 to 256 colours");
  // The count has a single byte, so 256 is stored as 0; an empty list is refused above because its
  // 0 would mean 256.
  Bytes change{std::byte(first), std::byte(colours.size() & 0xFF), std::byte{0}, std::byte{0}};
  for (const RGBQUAD& c : colours) {
    // RGBQUAD lies in memory blue first, while a palette change wants red, green, blue and flags,
    // so the fields are copied one by one.
    for (BYTE b : {c.rgbRed, c.rgbGreen, c.rgbBlue, BYTE(0)}) change.push_back(std::byte(b));
  }
  return change;
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  const std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
  Bytes bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

void AviImage::save(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Checked after the write, so that a failed open is reported here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// Renames the index chunks among the chunks in [begin, end) of the file and
// in its lists, the movie data's aside; returns how many.
int junkIndexesIn(std::fstream& file, std::uint64_t begin, std::uint64_t end) {
  int renamed = 0;
  // Reads 12 bytes at a time: id, size, and what is the type if the chunk is a list. The walk
  // stops when fewer remain.
  for (std::uint64_t at = begin; at + 12 <= end;) {
    char header[12];
    file.seekg(std::streamoff(at));
    if (!file.read(header, sizeof header)) break;
    std::uint32_t size;
    std::memcpy(&size, header + 4, 4);
    const std::string id(header, 4), type(header + 8, 4);
    // Children start after the list's 12-byte header and end 8 + size bytes from its start.
    // Recursion through hdrl and strl is what reaches the indx chunks.
    if ((id == "RIFF" || id == "LIST") && type != "movi") renamed += junkIndexesIn(file, at + 12, at + 8 + size);
    if (id == "idx1" || id == "indx") {
      // Seeking back finds the id again and is also required between a read and a write on a file
      // stream. Size and data stay as they are, so later offsets still hold.
      file.seekp(std::streamoff(at));
      file.write("JUNK", 4);
      ++renamed;
    }
    // Skips header, data and pad byte: a size of 7 advances by 16. The 64-bit sum cannot wrap for
    // a large size.
    at += 8 + std::uint64_t(size) + (size & 1);
  }
  // A short read leaves the stream failed, and the calling level could not seek or read on.
  file.clear();
  return renamed;
}

}  // namespace

int junkIndexes(const std::filesystem::path& path) {
  // Opening for both reading and writing keeps the contents and fails if the file does not exist.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) throw std::runtime_error("cannot open " + path.string());
  const int renamed = junkIndexesIn(file, 0, std::filesystem::file_size(path));
  if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
  return renamed;
}

int AviWriter::addStream(StreamSpec stream) {
  if (streams_.size() == 100) throw std::logic_error("chunk ids hold 100 streams");
  streams_.push_back(std::move(stream));
  return int(streams_.size()) - 1;
}

void AviWriter::addChunk(int stream, Bytes payload) {
  addChunk(stream, std::move(payload), usualLetters(streams_.at(std::size_t(stream))));
}

void AviWriter::addChunk(int stream, Bytes payload, const char (&twoLetters)[3]) {
  // Called for its bounds check: an unknown stream throws here, before it is queued, because
  // Builder indexes its vectors unchecked.
  streams_.at(std::size_t(stream));
  chunks_.push_back({stream, chunkId(stream, twoLetters), std::move(payload)});
}

namespace {

// Writes one file; members are the state that the steps share.
class Builder {
 public:
  // Keeps references, so streams and layout must outlive the builder. It serves one build, as
  // build() moves the results out.
  Builder(const std::vector<StreamSpec>& streams, const Layout& layout)
      : streams_(streams), layout_(layout), facts_(streams.size()), parts_(streams.size()) {}

  // A template because the element type, AviWriter::Added, is private and cannot be named here.
  template <typename Chunks>
  AviImage build(const Chunks& chunks) {
    measure(chunks);
    riff_ = out_.openList(fourcc("RIFF"), fourcc("AVI "));
    headerList();
    if (layout_.junk) out_.chunk(fourcc("JUNK"), Bytes(7));
    openMovie();
    for (const auto& chunk : chunks) {
      // Tested before a chunk is written, so chunks are not split and a part may overshoot. With a
      // limit of 1000 and 400-byte payloads alone in the list, the size runs 4, 412, 820, 1228,
      // and the fourth chunk opens a new part.
      if (layout_.riffPartBytes && openDml() && moviBytes() > layout_.riffPartBytes) {
        closePart();
        riff_ = out_.openList(fourcc("RIFF"), fourcc("AVIX"));
        // Cleared after closePart(), which relies on the flag to write idx1 for the first part.
        firstPart_ = false;
        openMovie();
      }
      movieChunk(chunk.stream, chunk.id, chunk.payload);
    }
    closePart();
    // Comes last because it needs the position of every standard index.
    writeSuperIndexes();
    return AviImage{std::move(out_.bytes), std::move(placements_)};
  }

 private:
  bool openDml() const { return layout_.index == Index::openDml; }
  // Decides both the main header's index flag and the writing of the chunk, which keeps the two in
  // agreement.
  bool writesIdx1() const {
    return layout_.index == Index::idx1 || layout_.index == Index::idx1Absolute ||
           (openDml() && layout_.idx1WithOpenDml);
  }
  std::uint64_t moviBytes() const { return out_.position() - movi_; }

  template <typename Chunks>
  void measure(const Chunks& chunks) {
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      const StreamSpec& spec = streams_[s];
      facts_[s].sampleSize = spec.header.sampleSize.value_or(blockAlignOf(spec));
    }
    std::vector<std::uint64_t> bytes(streams_.size());
    for (const auto& chunk : chunks) {
      StreamFacts& f = facts_[std::size_t(chunk.stream)];
      f.largestChunk = std::max<DWORD>(f.largestChunk, DWORD(chunk.payload.size()));
      // Palette changes count towards the largest chunk but are not samples.
      if (isPaletteChange(chunk.id)) continue;
      bytes[std::size_t(chunk.stream)] += chunk.payload.size();
      ++f.samples;
    }
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      // Sound is counted in blocks: 1470 bytes at 2 bytes a block are 735 samples, and a partial
      // block is dropped. Video keeps its chunk count even with a sample size set.
      if (facts_[s].sampleSize && streams_[s].type == kSound)
        facts_[s].samples = DWORD(bytes[s] / facts_[s].sampleSize);
    }
  }

  const StreamSpec* firstVideo(std::size_t* number = nullptr) const {
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      if (streams_[s].type == kVideo) {
        if (number) *number = s;
        return &streams_[s];
      }
    }
    return nullptr;
  }

  void headerList() {
    const std::uint64_t hdrl = out_.openList(fourcc("LIST"), fourcc("hdrl"));
    mainHeader();
    if (layout_.junk) out_.chunk(fourcc("JUNK"), Bytes(3));
    for (std::size_t s = 0; s < streams_.size(); ++s) streamList(s);
    if (openDml()) {
      const std::uint64_t odml = out_.openList(fourcc("LIST"), fourcc("odml"));
      const std::uint64_t dmlh = out_.open(fourcc("dmlh"));
      out_.u32(totalFrames());
      out_.zeros(244);
      out_.close(dmlh);
      out_.close(odml);
    }
    out_.close(hdrl);
  }

  DWORD totalFrames() const {
    std::size_t video = 0;
    const bool any = firstVideo(&video) != nullptr;
    return layout_.totalFrames.value_or(any ? facts_[video].samples : 0);
  }

  void mainHeader() {
    const StreamSpec* video = firstVideo();
    DWORD width = 0, height = 0, period = 0;
    if (video) {
      // Zeroed first, so that fields beyond a short or empty format read as 0.
      BITMAPINFOHEADER bih{};
      if (!video->format.empty())
        std::memcpy(&bih, video->format.data(), std::min(sizeof bih, video->format.size()));
      width = DWORD(bih.biWidth);
      height = DWORD(std::abs(bih.biHeight));
      if (video->header.rate)
        period = DWORD(1000000ull * video->header.scale / video->header.rate);
    }
    DWORD largest = 0;
    for (const StreamFacts& f : facts_) largest = std::max(largest, f.largestChunk);
    const std::uint64_t avih = out_.open(fourcc("avih"));
    out_.u32(period);
    out_.u32(0);  // max bytes per second
    out_.u32(0);  // padding granularity
    out_.u32((writesIdx1() ? kHasIndex : 0) | kIsInterleaved);
    out_.u32(totalFrames());
    out_.u32(0);  // initial frames
    out_.u32(DWORD(streams_.size()));
    out_.u32(largest);
    out_.u32(width);
    out_.u32(height);
    out_.zeros(16);
    out_.close(avih);
  }

  void streamList(std::size_t s) {
    const StreamSpec& spec = streams_[s];
    const StreamHeaderFields& h = spec.header;
    const std::uint64_t strl = out_.openList(fourcc("LIST"), fourcc("strl"));
    const std::uint64_t strh = out_.open(fourcc("strh"));
    out_.u32(spec.type);
    out_.u32(h.handler);
    out_.u32(h.flags);
    out_.u16(h.priority);
    out_.u16(h.language);
    out_.u32(h.initialFrames);
    out_.u32(h.scale);
    out_.u32(h.rate);
    out_.u32(h.start);
    out_.u32(h.length.value_or(facts_[s].samples));
    out_.u32(h.suggestedBufferSize.value_or(facts_[s].largestChunk));
    out_.u32(h.quality);
    out_.u32(facts_[s].sampleSize);
    const RECT frame = h.frame.value_or(RECT{});
    // The stream header holds the rectangle as four 16-bit numbers, unlike RECT's 32-bit fields.
    for (LONG c : {frame.left, frame.top, frame.right, frame.bottom}) out_.u16(std::uint16_t(c));
    out_.close(strh);
    out_.chunk(fourcc("strf"), spec.format);
    if (layout_.junk) out_.chunk(fourcc("JUNK"), Bytes(5));
    if (!h.name.empty()) {
      // The extra byte stays zero and terminates the name; it is counted in the chunk size.
      Bytes name(h.name.size() + 1);
      std::memcpy(name.data(), h.name.data(), h.name.size());
      out_.chunk(fourcc("strn"), name);
    }
    if (openDml()) {
      // Pushed in stream order, so writeSuperIndexes() can look it up by stream number.
      superIndexAt_.push_back(out_.open(fourcc("indx")));
      out_.zeros(24 + kSuperIndexSlots * 16);
      out_.close(superIndexAt_.back());
    }
    out_.close(strl);
  }

  void openMovie() {
    moviList_ = out_.openList(fourcc("LIST"), fourcc("movi"));
    movi_ = moviList_ + 8;
    // Starts a fresh index per stream, based just past the list's type field.
    for (auto& parts : parts_) parts.push_back(PartIndex{.firstData = out_.position(), .chunks = {}});
  }

  void movieChunk(int stream, FOURCC id, const Bytes& payload) {
    // Chunks that come before the first one of stream 0 go straight into the movi list.
    if (layout_.recLists && stream == 0) {
      if (rec_) closeRecord();
      rec_ = out_.openList(fourcc("LIST"), fourcc("rec "));
      // The size is unknown until closeRecord() fills it in, through the entry's position in
      // index_.
      index_.push_back({fourcc("rec "), kListEntry, *rec_, 0});
      recEntry_ = index_.size() - 1;
    }
    const std::uint64_t at = out_.chunk(id, payload);
    const ChunkPlacement placed{stream, at + 8, std::uint32_t(payload.size())};
    placements_.push_back(placed);
    if (firstPart_) index_.push_back({id, kKeyFrame, at, std::uint32_t(payload.size())});
    // Palette changes are left out because a standard index names a single chunk id and its
    // entries count as samples.
    if (!isPaletteChange(id)) parts_[std::size_t(stream)].back().chunks.push_back(placed);
    if (layout_.junk && stream == 0) out_.chunk(fourcc("JUNK"), Bytes(1));
  }

  void closeRecord() {
    out_.close(*rec_);
    if (firstPart_) index_[recEntry_].size = std::uint32_t(out_.position() - *rec_ - 8);
    rec_.reset();
  }

  // The order matters: an open rec list ends first so that the standard indexes land directly in
  // movi, they precede the closing of movi so that its size covers them, and idx1 follows movi
  // inside the RIFF chunk.
  void closePart() {
    if (rec_) closeRecord();
    if (openDml()) standardIndexes();
    out_.close(moviList_);
    if (firstPart_ && writesIdx1()) idx1();
    out_.close(riff_);
  }

  void standardIndexes() {
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      PartIndex& part = parts_[s].back();
      // A stream silent in this part gets no standard index and takes no super index slot.
      if (part.chunks.empty()) continue;
      const std::uint64_t at = out_.open(mmioFOURCC('i', 'x', char('0' + s / 10), char('0' + s % 10)));
      // Two 32-bit words per entry, the offset and the size.
      out_.u16(2);
      out_.u16(1 << 8);  // sub type 0, index of chunks
      out_.u32(std::uint32_t(part.chunks.size()));
      out_.u32(sampleId(s));
      out_.u64(part.firstData);
      out_.u32(0);
      for (const ChunkPlacement& c : part.chunks) {
        // Points at the payload, not the header: a chunk directly at the start of the movie data
        // has offset 8.
        out_.u32(std::uint32_t(c.dataOffset - part.firstData));
        out_.u32(c.size);
      }
      out_.close(at);
      // The recorded size spans the whole chunk, its 8-byte header included.
      standardIndexAt_.push_back({s, at, std::uint32_t(out_.position() - at), samplesIn(s, part)});
    }
  }

  // Counts as measure() does, so the parts' durations add up to the measured length when chunks
  // hold whole blocks.
  DWORD samplesIn(std::size_t s, const PartIndex& part) const {
    if (streams_[s].type != kSound || facts_[s].sampleSize == 0) return DWORD(part.chunks.size());
    std::uint64_t bytes = 0;
    for (const ChunkPlacement& c : part.chunks) bytes += c.size;
    return DWORD(bytes / facts_[s].sampleSize);
  }

  // Uses the stream's usual letters, whatever ids its chunks were added with.
  FOURCC sampleId(std::size_t s) const { return chunkId(int(s), usualLetters(streams_[s])); }

  void writeSuperIndexes() {
    if (!openDml()) return;
    for (std::size_t s = 0; s < streams_.size(); ++s) {
      // Skips the chunk header. Patching fills the space reserved by streamList() and moves
      // nothing.
      const std::uint64_t at = superIndexAt_[s] + 8;
      std::size_t used = 0;
      for (const StandardIndex& ix : standardIndexAt_) {
        if (ix.stream != s) continue;
        if (used == kSuperIndexSlots) throw std::logic_error("too many RIFF parts");
        // Entries follow a 24-byte header at 16 bytes apiece, so the second one starts at byte 40.
        const std::uint64_t entry = at + 24 + used * 16;
        out_.patch64(entry, ix.offset);
        out_.patch32(entry + 8, ix.size);
        out_.patch32(entry + 12, ix.duration);
        ++used;
      }
      out_.patch32(at, 4);  // longs per entry; sub type and type 0: index of indexes
      out_.patch32(at + 4, std::uint32_t(used));
      out_.patch32(at + 8, sampleId(s));
    }
  }

  void idx1() {
    // Relative to the type field, the first chunk or rec list in movi has offset 4.
    const std::uint64_t base = layout_.index == Index::idx1Absolute ? 0 : movi_;
    const std::uint64_t at = out_.open(fourcc("idx1"));
    for (const IndexEntry& e : index_) {
      out_.u32(e.id);
      out_.u32(e.flags);
      out_.u32(std::uint32_t(e.chunkAt - base));
      out_.u32(e.size);
    }
    out_.close(at);
  }

  struct IndexEntry {
    FOURCC id;
    DWORD flags;
    std::uint64_t chunkAt;  // the chunk's header
    std::uint32_t size;
  };
  struct StandardIndex {
    std::size_t stream;
    std::uint64_t offset;
    std::uint32_t size;
    DWORD duration;
  };

  const std::vector<StreamSpec>& streams_;
  const Layout& layout_;
  std::vector<StreamFacts> facts_;
  // Indexed by stream, then by RIFF part; back() is the part being written.
  std::vector<std::vector<PartIndex>> parts_;
  Sink out_;
  std::uint64_t riff_ = 0;  // the RIFF chunk being written
  bool firstPart_ = true;
  std::uint64_t moviList_ = 0;
  std::uint64_t movi_ = 0;  // the movi list's type field, where idx1 offsets count from
  // Empty while no rec list is open; recEntry_ has meaning only while this is set.
  std::optional<std::uint64_t> rec_;
  std::size_t recEntry_ = 0;
  std::vector<IndexEntry> index_;
  std::vector<std::uint64_t> superIndexAt_;
  std::vector<StandardIndex> standardIndexAt_;
  std::vector<ChunkPlacement> placements_;
};

}  // namespace

AviImage AviWriter::build(const Layout& layout) const {
  // A new Builder per call leaves the writer unchanged, so the same content can be built in
  // several layouts.
  return Builder(streams_, layout).build(chunks_);
}

}  // namespace testsupport
