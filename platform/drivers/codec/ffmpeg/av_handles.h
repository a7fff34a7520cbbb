// Owning handles for the libav objects the driver keeps.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::drivers::codec {

// libav's free functions take the address of a pointer and null it. The deleter's by-value
// parameter supplies that address, so the pointer inside unique_ptr is left alone.
struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// Gives up one reference only: the memory lasts until its last holder lets go.
struct BufferUnref {
  void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
// Takes the pointer itself, and so needs no address.
struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

struct ParserClose {
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserClose>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

// The codec's extra data (a format's bytes past its header), in a padded
// block of libav's own that the context frees; false when out of memory.
template <typename Bytes>
bool giveExtraData(AVCodecContext& context, const Bytes& extraData) {
  if (extraData.empty()) return true;
  context.extradata = static_cast<std::uint8_t*>(av_mallocz(extraData.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context.extradata == nullptr) return false;
  std::memcpy(context.extradata, extraData.data(), extraData.size());
  context.extradata_size = int(extraData.size());
  return true;
}

}  // namespace platform::drivers::codec
