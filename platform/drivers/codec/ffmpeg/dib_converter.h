// Converts decoded pictures into a bottom-up RGB DIB in one libswscale pass.
#pragma once

#include "platform/drivers/codec/ffmpeg/av_handles.h"
#include "platform/vcm/codec_driver.h"

namespace platform::drivers::codec {

class DibConverter {
 public:
  explicit DibConverter(const vcm::OutputFormat& out);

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

  vcm::OutputFormat out_;
  AVPixelFormat outFormat_;
  Source source_;
  SwsPtr scaler_;
};

}  // namespace platform::drivers::codec
