// The reader's limits. Every size, count and offset read from a file is
// checked against the file itself; these bound what is left, so that no file
// makes the reader allocate, recurse or loop beyond them.
#pragma once

#include <cstdint>

namespace platform::avifile::limits {

// Chunk ids carry the stream number in two decimal digits.
inline constexpr int kMaxStreams = 100;

// Nesting of lists: RIFF, hdrl, strl, odml, movi and rec lists need five.
inline constexpr int kMaxListDepth = 8;

// Header chunks read whole into memory: avih, strh, strf, strn, indx.
inline constexpr std::uint32_t kMaxHeaderChunk = 1u << 20;

// The largest chunk that is a sample; larger ones are dropped, so that a
// caller's buffer of dwSuggestedBufferSize bytes stays a sane allocation.
inline constexpr std::uint32_t kMaxSampleChunk = 256u << 20;

// OpenDML indexes: a super index of standard indexes, nothing deeper.
inline constexpr int kMaxIndexDepth = 2;

// Sample positions are LONG.
inline constexpr std::uint64_t kMaxSamples = 0x7FFFFFFF;

// idx1 entries tried when telling movi-relative from absolute offsets.
inline constexpr int kIdx1ProbeEntries = 16;

// Index entries are read from the file in blocks of this many bytes.
inline constexpr std::uint32_t kIndexReadBlock = 64u << 10;

}  // namespace platform::avifile::limits
