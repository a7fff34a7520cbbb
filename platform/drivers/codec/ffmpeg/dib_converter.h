// Converts decoded pictures into a bottom-up RGB DIB: one libswscale pass,
// then a copy of each row.
#pragma once

#include "platform/drivers/codec/ffmpeg/av_handles.h"
#include "platform/vcm/codec_driver.h"

namespace platform::drivers::codec {

class DibConverter {
 public:
  explicit DibConverter(const vcm::OutputFormat& out);

  // False when the conversion's picture cannot be allocated.
  bool ready() const { return converted_ != nullptr; }

  // False, with nothing written, unless the picture has the DIB's size and
  // a layout libswscale reads.
  bool convert(const AVFrame& picture, BYTE* bits);

 private:
  // What the scaler was set up for; a new source layout or colour space
  // sets up a new one.
  struct Source {
    int format = AV_PIX_FMT_NONE;
    int colorspace = AVCOL_SPC_UNSPECIFIED;
    int range = AVCOL_RANGE_UNSPECIFIED;
    bool operator==(const Source&) const = default;
  };

  bool prepare(const Source& source);

  void copyIntoDib(BYTE* bits) const;

  vcm::OutputFormat out_;
  AVPixelFormat outFormat_;
  Source source_;
  SwsPtr scaler_;
  // libswscale's SIMD code writes up to a block of pixels past the end of
  // a row, and so past the last row: straight into the DIB that would
  // overwrite rows already written or the caller's memory after the
  // picture. It writes into a picture padded as libav's own are instead.
  FramePtr converted_;
};

}  // namespace platform::drivers::codec
