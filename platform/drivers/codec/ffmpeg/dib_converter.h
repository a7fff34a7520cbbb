// Converts decoded pictures into a bottom-up RGB DIB in one libswscale pass,
// straight into the DIB where that is safe.
#pragma once

#include "platform/drivers/codec/ffmpeg/av_handles.h"
#include "platform/vcm/codec_driver.h"

namespace platform::drivers::codec {

class DibConverter {
 public:
  explicit DibConverter(const vcm::OutputFormat& out);

  // False, with nothing written, unless the picture has the DIB's size and
  // a layout libswscale reads, and the memory for the conversion is had.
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
  bool allocatePadded();

  // Converts the picture into rows `linesize` bytes apart from `topRow`.
  bool scale(const AVFrame& picture, BYTE* topRow, int linesize);

  void copyIntoDib(BYTE* bits) const;

  vcm::OutputFormat out_;
  AVPixelFormat outFormat_;
  Source source_;
  SwsPtr scaler_;
  // libswscale's SIMD code writes rows in blocks of pixels; a row that is
  // not whole blocks it writes up to a block past its end, and so past the
  // DIB's end or over a row already written, or it leaves the last pixels
  // out. Rows of whole blocks it writes exactly: those of YUV pictures go
  // straight into the DIB, the picture's top row into the DIB's last.
  // Others go into a picture padded as libav's own are, made when first
  // needed, and are then copied into the DIB.
  bool straightIntoDib_ = false;
  FramePtr padded_;
};

}  // namespace platform::drivers::codec
