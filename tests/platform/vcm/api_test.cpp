// What the manager accepts and refuses, and its error codes through a
// decompressor's life.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include "vcm_fixtures.h"

using namespace vcmtest;

namespace {

// Sixteen pixels fill whole 4-byte units at 8, 16, 24 and 32 bits, so rows need no padding and a
// picture's size is simply width × height × bytes per pixel, as the cases below compute it.
constexpr LONG kWidth = 16;
constexpr LONG kHeight = 8;

// An uncompressed 24-bit input, with room after its header for the masks
// that some cases switch on.
Bytes rawInput() {
  return formatBlock(testsupport::bitmapHeader(kWidth, kHeight, 24), Bytes(12));
}

// These three helpers view the block's own bytes and own nothing. A resize of the block can move
// the bytes, so fetch the pointer again afterwards instead of keeping it.
BITMAPINFOHEADER* header(Bytes& block) { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
// Only for blocks that are at least as long as a BITMAPV4HEADER, such as the output formats here;
// rawInput's block is shorter.
BITMAPV4HEADER* v4(Bytes& block) { return reinterpret_cast<BITMAPV4HEADER*>(block.data()); }
DWORD_PTR param(Bytes& block) { return reinterpret_cast<DWORD_PTR>(block.data()); }

// Writes three DWORDs straight after a 40-byte header, so the block must hold at least 52 bytes,
// which rawInput's 12 spare bytes provide.
void setMasks(Bytes& block, DWORD red, DWORD green, DWORD blue) {
  const DWORD masks[] = {red, green, blue};
  std::memcpy(block.data() + sizeof(BITMAPINFOHEADER), masks, sizeof masks);
}

// One change to a pair of formats that would otherwise be accepted. The type and mode default to
// accepted values, so an entry names them only when they are what it varies.
struct Refusal {
  const char* name;
  std::function<void(Bytes& in, Bytes& out)> change;
  DWORD type = ICTYPE_VIDEO;
  WORD mode = ICMODE_DECOMPRESS;
};

TEST(VcmLocate, AcceptsThePlayersRequestsAndAnyOutput) {
  for (const OutputKind& kind : {k565, k555, k555Rgb, k24, k32, k32Rgb}) {
    Bytes in = rawInput();
    Bytes out = bottomUpOutputFormat(in, kind);
    const HIC hic = ICLocate(ICTYPE_VIDEO, 0, header(in), header(out), ICMODE_DECOMPRESS);
    EXPECT_NE(hic, nullptr) << "into " << kind.name;
    // Also checks the handle: ICClose answers ICERR_BADHANDLE for one that it doesn't know.
    EXPECT_EQ(ICClose(hic), ICERR_OK) << "into " << kind.name;
  }
  Bytes in = rawInput();
  const HIC any = ICLocate(ICTYPE_VIDEO, 0, header(in), nullptr, ICMODE_DECOMPRESS);
  EXPECT_NE(any, nullptr) << "with no output format";
  EXPECT_EQ(ICClose(any), ICERR_OK);
}

// Masks lie inside a header long enough for them and after a shorter one:
// the 565 masks where the header puts them, 444 ones (of no known layout)
// where it does not.
TEST(VcmLocate, ReadsInputMasksWhereTheHeaderPutsThem) {
  for (const DWORD headerBytes : {40u, 44u, 48u, 108u}) {
    const BITMAPINFOHEADER bitFields = testsupport::bitmapHeader(kWidth, kHeight, 16, BI_BITFIELDS);
    // Leaves room for both sets of masks. A 44-byte header gives 52 - 40 + 12 = 24 bytes after the
    // first 40, enough for the right masks at 44 to 56; a 108-byte one gives 80, enough for both
    // the masks at 40 and the wrong ones at 52.
    Bytes in = formatBlock(bitFields, Bytes(std::max<DWORD>(headerBytes, 52) - 40 + 12));
    // Set only now, because the block was built from a 40-byte header.
    header(in)->biSize = headerBytes;
    // A header of 52 bytes or more contains the mask fields, at offset 40. With a shorter one they
    // follow the header, at 40, 44 or 48.
    const DWORD masksAt = headerBytes >= 52 ? 40 : headerBytes;
    const DWORD elsewhere = headerBytes >= 52 ? 52 : 40;
    const DWORD right[] = {0xF800, 0x07E0, 0x001F}, wrong[] = {0xF00, 0xF0, 0xF};
    // The wrong masks go in first because the two ranges can overlap: with a 44-byte header they
    // cover 40 to 52 and the right ones 44 to 56. In the other order the right masks would be
    // damaged. With a 40-byte header the right ones replace them entirely.
    std::memcpy(in.data() + elsewhere, wrong, sizeof wrong);
    std::memcpy(in.data() + masksAt, right, sizeof right);
    Bytes out = bottomUpOutputFormat(in, k565);
    const HIC hic = ICLocate(ICTYPE_VIDEO, 0, header(in), header(out), ICMODE_DECOMPRESS);
    EXPECT_NE(hic, nullptr) << "a header of " << headerBytes << " bytes";
    if (hic) ICClose(hic);
  }
}

TEST(VcmLocate, AcceptsTheLargestPictures) {
  // These sizes touch the limits from inside: 16384 on either side, and 8192 × 4320 = 35,389,440
  // pixels, which 16384 × 2160 reaches exactly as well.
  const struct {
    LONG width, height;
  } sizes[] = {{16384, 2160}, {2160, 16384}, {8192, 4320}, {4096, 4096}};
  for (const auto& size : sizes) {
    Bytes in = rawInput();
    header(in)->biWidth = size.width;
    header(in)->biHeight = size.height;
    // Built after the input's size is changed, so that both formats describe the same picture.
    Bytes out = bottomUpOutputFormat(in, k32);
    const HIC hic = ICLocate(ICTYPE_VIDEO, 0, header(in), header(out), ICMODE_DECOMPRESS);
    EXPECT_NE(hic, nullptr) << size.width << " × " << size.height;
    if (hic) ICClose(hic);
  }
}

TEST(VcmLocate, RefusesWhatNoDecompressorProduces) {
  // Each entry should fail for its own reason only, so a change that would also upset another
  // check adjusts the other fields to match. Keep to this when adding one, or the entry may pass
  // without testing what it names.
  const Refusal refusals[] = {
      {"8-bit output with the surface's masks",
       [](Bytes&, Bytes& out) {
         v4(out)->bV4BitCount = 8;
         // The exact size of an 8-bit picture, 16 × 8 = 128 bytes, so the size can't be the ground
         // for refusal.
         v4(out)->bV4SizeImage = kWidth * kHeight;
       }},
      {"8-bit output as BI_RGB",
       [](Bytes&, Bytes& out) {
         v4(out)->bV4BitCount = 8;
         v4(out)->bV4V4Compression = BI_RGB;
       }},
      {"16-bit output with 444 masks",
       [](Bytes&, Bytes& out) {
         v4(out)->bV4RedMask = 0xF00;
         v4(out)->bV4GreenMask = 0xF0;
         v4(out)->bV4BlueMask = 0xF;
       }},
      {"16-bit output with blue in the high bits",
       [](Bytes&, Bytes& out) {
         // Red and blue trade places while green stays, giving a layout with the usual bit counts
         // in the wrong order.
         v4(out)->bV4RedMask = 0x1F;
         v4(out)->bV4BlueMask = 0xF800;
       }},
      {"32-bit output with red in the low byte",
       [](Bytes&, Bytes& out) {
         v4(out)->bV4BitCount = 32;
         v4(out)->bV4RedMask = 0xFF;
         v4(out)->bV4GreenMask = 0xFF00;
         v4(out)->bV4BlueMask = 0xFF0000;
         // At 4 bytes per pixel the picture takes 512 bytes; the size left from 16-bit output
         // would be too small and would hide the check of the masks.
         v4(out)->bV4SizeImage = 4 * kWidth * kHeight;
       }},
      {"24-bit output as BI_BITFIELDS",
       [](Bytes&, Bytes& out) {
         v4(out)->bV4BitCount = 24;
         // The masks describe ordinary 24-bit pixels, which leaves the compression as the only
         // thing to object to.
         v4(out)->bV4RedMask = 0xFF0000;
         v4(out)->bV4GreenMask = 0xFF00;
         v4(out)->bV4BlueMask = 0xFF;
         v4(out)->bV4SizeImage = 3 * kWidth * kHeight;
       }},
      {"RLE output", [](Bytes&, Bytes& out) { v4(out)->bV4V4Compression = BI_RLE8; }},
      {"another width",
       [](Bytes&, Bytes& out) {
         v4(out)->bV4Width += 4;
         // Doubled so the wider picture still fits: 20 × 8 pixels of 2 bytes take 320 bytes, and
         // the 256 bytes of the 16 × 8 picture become 512.
         v4(out)->bV4SizeImage *= 2;
       }},
      {"another height",
       [](Bytes&, Bytes& out) {
         v4(out)->bV4Height += 1;
         v4(out)->bV4SizeImage *= 2;
       }},
      {"a negative (top-down) output height", [](Bytes&, Bytes& out) { v4(out)->bV4Height = -kHeight; }},
      {"an output size one byte short", [](Bytes&, Bytes& out) { v4(out)->bV4SizeImage -= 1; }},
      {"a picture wider than 16384",
       [](Bytes& in, Bytes& out) {
         // Both formats get the new width, so they still agree, and the size is the largest a
         // DWORD holds. At 8 rows the area is small, so only the limit on a side applies.
         header(in)->biWidth = v4(out)->bV4Width = 16385;
         v4(out)->bV4SizeImage = 0xFFFFFFFF;
       }},
      {"a picture taller than 16384",
       [](Bytes& in, Bytes& out) {
         header(in)->biHeight = v4(out)->bV4Height = 16385;
         v4(out)->bV4SizeImage = 0xFFFFFFFF;
       }},
      {"a picture larger than 8192 × 4320",
       [](Bytes& in, Bytes& out) {
         header(in)->biWidth = v4(out)->bV4Width = 8192;
         // One row more than the largest area accepted above, while both sides stay under 16384.
         header(in)->biHeight = v4(out)->bV4Height = 4321;
         v4(out)->bV4SizeImage = 0xFFFFFFFF;
       }},
      {"a size whose arithmetic overflows",
       [](Bytes& in, Bytes& out) {
         // Each side is 2 to the power 30, so their product wraps to 0 in 32-bit arithmetic, and a
         // picture of 0 bytes would seem to fit anywhere.
         header(in)->biWidth = v4(out)->bV4Width = 0x40000000;
         header(in)->biHeight = v4(out)->bV4Height = 0x40000000;
         v4(out)->bV4SizeImage = 0xFFFFFFFF;
       }},
      {"an input height of INT_MIN", [](Bytes& in, Bytes&) { header(in)->biHeight = INT_MIN; }},
      {"an input of height 0", [](Bytes& in, Bytes&) { header(in)->biHeight = 0; }},
      {"an input header shorter than 40 bytes", [](Bytes& in, Bytes&) { header(in)->biSize = 39; }},
      {"a compression that no decoder reads",
       [](Bytes& in, Bytes&) { header(in)->biCompression = mmioFOURCC('Z', 'Z', 'Z', 'Z'); }},
      {"uncompressed input with masks of no known layout",
       [](Bytes& in, Bytes&) {
         header(in)->biBitCount = 16;
         header(in)->biCompression = BI_BITFIELDS;
         // The masks go into the spare bytes after the header, where a 40-byte header with
         // BI_BITFIELDS has them.
         setMasks(in, 0xF00, 0xF0, 0xF);
       }},
      {"uncompressed input of 7 bits",
       [](Bytes& in, Bytes&) {
         header(in)->biBitCount = 7;
         // Seven bits index 128 colours. With the table in place the block is long enough, so the
         // depth itself must be refused.
         in.resize(in.size() + 128 * sizeof(RGBQUAD));  // its colour table
       }},
      {"a colour table larger than 8 bits index",
       [](Bytes& in, Bytes&) {
         header(in)->biBitCount = 8;
         // One more than the 256 entries that 8 bits can index.
         header(in)->biClrUsed = 257;
       }},
      {"a type other than video", [](Bytes&, Bytes&) {}, mmioFOURCC('a', 'u', 'd', 'c')},
      {"a mode other than decompression", [](Bytes&, Bytes&) {}, ICTYPE_VIDEO, 1},
  };
  for (const Refusal& refusal : refusals) {
    Bytes in = rawInput();
    Bytes out = bottomUpOutputFormat(in, k565);
    // Applied last, to a matching pair. The header pointers are taken again after it because a
    // change may resize the block.
    refusal.change(in, out);
    const HIC hic = ICLocate(refusal.type, 0, header(in), header(out), refusal.mode);
    EXPECT_EQ(hic, nullptr) << refusal.name;
    // Reached only when a format was wrongly accepted; closing the handle keeps one failure from
    // leaking a decompressor.
    if (hic) ICClose(hic);
  }
}

TEST(VcmLocate, RefusesNullInput) {
  Bytes out = bottomUpOutputFormat(rawInput(), k24);
  EXPECT_EQ(ICLocate(ICTYPE_VIDEO, 0, nullptr, header(out), ICMODE_DECOMPRESS), nullptr);
}

TEST(VcmLocate, UncompressedHandlerNamesInEitherCase) {
  // The names are in upper, lower and mixed case, and each serves as both the input's compression
  // and the handler asked for.
  for (const DWORD name : {mmioFOURCC('D', 'I', 'B', ' '), mmioFOURCC('r', 'a', 'w', ' '),
                           mmioFOURCC('R', 'g', 'B', ' ')}) {
    Bytes in = rawInput();
    header(in)->biCompression = name;
    Bytes out = bottomUpOutputFormat(in, k24);
    const HIC hic = ICLocate(ICTYPE_VIDEO, name, header(in), header(out), ICMODE_DECOMPRESS);
    EXPECT_NE(hic, nullptr) << "compression and handler " << std::string(reinterpret_cast<const char*>(&name), 4);
    if (hic) ICClose(hic);
  }
}

// The error codes of one decompressor, from before BEGIN to after ICClose.
TEST(VcmLifecycle, ErrorCodesThroughAnOpenDecompressorsLife) {
  Bytes in = rawInput();
  Bytes out = bottomUpOutputFormat(in, k24);
  Bytes out32 = bottomUpOutputFormat(in, k32);
  Bytes refused = bottomUpOutputFormat(in, k24);
  v4(refused)->bV4BitCount = 8;
  const Bytes frame = testsupport::uncompressedFrame(*header(in), 1);
  // Sized for the 32-bit output, the larger of the two, so one buffer serves frames into either
  // format.
  Bytes bits(v4(out32)->bV4SizeImage);
  HIC hic = nullptr;
  // Captures hic by reference, so it uses the handle located further down. It sets biSizeImage on
  // each call because the frame's length is read from the input header.
  const auto decompress = [&](Bytes& format, DWORD flags = 0, const void* data = nullptr) {
    header(in)->biSizeImage = DWORD(frame.size());
    return ICDecompress(hic, flags, header(in), const_cast<void*>(data ? data : frame.data()),
                        header(format), bits.data());
  };

  EXPECT_EQ(ICSendMessage(nullptr, ICM_DECOMPRESS_END, 0, 0), ICERR_BADHANDLE) << "null handle";
  EXPECT_EQ(ICClose(reinterpret_cast<HIC>(0xBAD)), ICERR_BADHANDLE) << "made-up handle";

  hic = ICLocate(ICTYPE_VIDEO, 0, header(in), header(out), ICMODE_DECOMPRESS);
  ASSERT_NE(hic, nullptr);
  // From here on the steps depend on each other: each expectation relies on the state that the
  // calls before it left behind.
  EXPECT_EQ(decompress(out), ICERR_NOTBEGUN) << "before BEGIN";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0), ICERR_NOTBEGUN) << "END before BEGIN";
  EXPECT_EQ(ICSendMessage(hic, 0x4FFF, 0, 0), ICERR_UNSUPPORTED) << "an unknown message";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_QUERY, param(in), param(out32)), ICERR_OK)
      << "query of another output it produces";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_QUERY, param(in), 0), ICERR_OK) << "query of any output";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_QUERY, param(in), param(refused)), ICERR_BADFORMAT)
      << "query of 8-bit output";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_QUERY, 0, param(out)), ICERR_BADPARAM) << "query of no input";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, param(in), 0), ICERR_BADPARAM) << "BEGIN with no output";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, param(in), param(refused)), ICERR_BADFORMAT)
      << "BEGIN into 8 bits";
  // The refused BEGINs above must not leave the decompressor half started.
  EXPECT_EQ(decompress(out), ICERR_NOTBEGUN) << "after a refused BEGIN";

  ASSERT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, param(in), param(out)), ICERR_OK);
  EXPECT_EQ(decompress(out), ICERR_OK) << "a frame";
  EXPECT_EQ(decompress(out, 1), ICERR_BADFLAGS) << "a flag";
  EXPECT_EQ(decompress(out, ICDECOMPRESS_DRAIN), ICERR_BADPARAM) << "a drain that carries a frame";
  EXPECT_EQ(decompress(out32), ICERR_BADFORMAT) << "another output than BEGIN's";
  // The call passes no data but still announces a full frame, which sets it apart from the empty
  // frame that is answered with ICERR_DONTDRAW.
  header(in)->biSizeImage = DWORD(frame.size());
  EXPECT_EQ(ICDecompress(hic, 0, header(in), nullptr, header(out), bits.data()), ICERR_BADPARAM)
      << "no frame data";
  EXPECT_EQ(ICDecompress(hic, 0, header(in), const_cast<std::byte*>(frame.data()), header(out), nullptr),
            ICERR_BADPARAM)
      << "no picture";

  // A second BEGIN needs no END before it. It replaces the first one's output, so the 24-bit
  // format that worked a moment ago is now refused.
  ASSERT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, param(in), param(out32)), ICERR_OK) << "BEGIN again";
  EXPECT_EQ(decompress(out32), ICERR_OK) << "a frame into the new output";
  EXPECT_EQ(decompress(out), ICERR_BADFORMAT) << "into the first BEGIN's output";

  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0), ICERR_OK);
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0), ICERR_NOTBEGUN) << "END twice";
  EXPECT_EQ(decompress(out32), ICERR_NOTBEGUN) << "after END";

  ASSERT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, param(in), param(out)), ICERR_OK);
  // No END comes first: closing has to finish a decompressor that is still begun.
  EXPECT_EQ(ICClose(hic), ICERR_OK) << "close while begun";
  // ICClose takes the handle by value, so hic still holds the old one, and each later call must
  // recognise it as closed.
  EXPECT_EQ(decompress(out), ICERR_BADHANDLE) << "after close";
  EXPECT_EQ(ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, param(in), param(out)), ICERR_BADHANDLE)
      << "BEGIN after close";
  EXPECT_EQ(ICClose(hic), ICERR_BADHANDLE) << "close twice";
}

// The frame's size comes from the input format at each call.
TEST(VcmFrameSize, ZeroDrawsNothingAndAnAbsurdSizeIsRefused) {
  Bytes in = rawInput();
  Decoding decoding(in, 0, k24);
  ASSERT_EQ(decoding.beginResult(), ICERR_OK);
  const Bytes frame = testsupport::uncompressedFrame(*decoding.in(), 7);
  ASSERT_EQ(decoding.decode(frame), ICERR_OK);
  // The picture after one good frame, kept as the reference that neither an empty nor a refused
  // frame may alter.
  const Bytes decoded = decoding.dib();

  EXPECT_EQ(decoding.decode(Bytes{}), ICERR_DONTDRAW) << "a frame of 0 bytes";
  EXPECT_EQ(decoding.dib(), decoded) << "a frame of 0 bytes changed the picture";

  // A raw frame of this picture is 16 × 8 × 3 = 384 bytes, and the buffer passed holds no more
  // than one frame. The size must therefore be refused before the data is read, or the read would
  // run far past its end.
  decoding.in()->biSizeImage = 0x7FFFFFFF;
  // Starts as a copy of the decoded picture, so even a partial write by the refused call would
  // show in the comparison.
  Bytes bits = decoding.dib();
  EXPECT_EQ(ICDecompress(decoding.hic(), 0, decoding.in(), const_cast<std::byte*>(frame.data()),
                         decoding.out(), bits.data()),
            ICERR_BADSIZE)
      << "a frame of 2 GB for a 16 × 8 picture";
  EXPECT_EQ(bits, decoded) << "a refused frame changed the picture";
}

}  // namespace
