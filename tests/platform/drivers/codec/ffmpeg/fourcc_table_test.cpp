// The decompressor's fourcc table, written from libavformat at build time,
// answers as libavformat's own lookup does: the first codec of every codec
// libavformat knows a fourcc for, in the fourcc's cases, and the names that
// real files carry.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/drivers/codec/ffmpeg/decoder_setup.h"

namespace {

using platform::drivers::codec::codecForFourcc;

unsigned fourcc(const std::string& text) {
  return unsigned(text[0]) | unsigned(text[1]) << 8 | unsigned(text[2]) << 16 | unsigned(text[3]) << 24;
}

AVCodecID libavformatCodec(unsigned tag) {
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  return av_codec_get_id(tables, tag);
}

unsigned mapBytes(unsigned tag, int (*change)(int)) {
  unsigned changed = 0;
  for (int shift = 0; shift < 32; shift += 8) changed |= unsigned(change(int((tag >> shift) & 0xFF))) << shift;
  return changed;
}

TEST(FourccTable, EveryCodecsFirstFourccInEveryCaseAsLibavformat) {
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  int codecs = 0;
  for (const AVCodecDescriptor* codec = avcodec_descriptor_next(nullptr); codec;
       codec = avcodec_descriptor_next(codec)) {
    unsigned tag = 0;
    if (!av_codec_get_tag2(tables, codec->id, &tag)) continue;
    ++codecs;
    for (unsigned variant : {tag, mapBytes(tag, ::tolower), mapBytes(tag, ::toupper)})
      EXPECT_EQ(codecForFourcc(variant), libavformatCodec(variant)) << codec->name << " as " << std::hex << variant;
  }
  EXPECT_GT(codecs, 100) << "libavformat names far fewer codecs than it does";
}

TEST(FourccTable, FourccsOfRealFilesAndUnknownOnes) {
  for (const char* name : {"XVID", "xvid", "XviD", "DIVX", "DX50", "FMP4", "H264", "avc1", "MJPG", "mjpg",
                           "CRAM", "MSVC", "msvc", "WHAM", "cvid", "IV50", "HFYU", "DIB ", "ZZZZ", "\x01\x02\x03\x04"})
    EXPECT_EQ(codecForFourcc(fourcc(name)), libavformatCodec(fourcc(name))) << name;
  EXPECT_EQ(codecForFourcc(fourcc("XviD")), AV_CODEC_ID_MPEG4);
  EXPECT_EQ(codecForFourcc(fourcc("ZZZZ")), AV_CODEC_ID_NONE);
}

}  // namespace
