#include "platform/drivers/codec/ffmpeg/dib_converter.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace platform::drivers::codec {
namespace {

// The widest block of pixels that libswscale's SIMD rows are made of.
constexpr int kBlockPixels = 16;

AVPixelFormat pixelFormatOf(vcm::OutputLayout layout) {
  switch (layout) {
    case vcm::OutputLayout::rgb565:
      return AV_PIX_FMT_RGB565LE;
    case vcm::OutputLayout::rgb555:
      return AV_PIX_FMT_RGB555LE;
    case vcm::OutputLayout::bgr24:
      return AV_PIX_FMT_BGR24;
    case vcm::OutputLayout::bgrx32:
      return AV_PIX_FMT_BGRA;
  }
  return AV_PIX_FMT_BGRA;
}

bool isYuv(int format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(format));
  return descriptor != nullptr && !(descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
         descriptor->nb_components >= 3;
}

// The matrix a stream names, or BT.601 when it names none that libswscale
// knows, as ffmpeg's own scale filter chooses.
const int* matrixFor(int colorspace) {
  if (colorspace < AVCOL_SPC_BT709 || colorspace > AVCOL_SPC_BT2020_NCL ||
      colorspace == AVCOL_SPC_YCGCO)
    colorspace = AVCOL_SPC_BT470BG;
  return sws_getCoefficients(colorspace);
}

// A decoder copies some enumerations' values straight from the stream (an
// MPEG-4 header's colour matrix is any byte), so they may lie outside the
// enumeration, where reading them as its type is undefined: read the bytes.
template <typename Enum>
int streamValue(const Enum& field) {
  std::underlying_type_t<Enum> value;
  std::memcpy(&value, &field, sizeof value);
  return int(value);
}

}  // namespace

DibConverter::DibConverter(const vcm::OutputFormat& out)
    : out_(out), outFormat_(pixelFormatOf(out.layout)) {}

bool DibConverter::allocatePadded() {
  if (padded_) return true;
  padded_.reset(av_frame_alloc());
  if (!padded_) return false;
  padded_->format = outFormat_;
  padded_->width = out_.width;
  padded_->height = out_.height;
  if (av_frame_get_buffer(padded_.get(), 0) == 0) return true;
  padded_.reset();
  return false;
}

bool DibConverter::prepare(const Source& source) {
  if (scaler_ && source == source_) return true;
  scaler_.reset();
  const auto format = AVPixelFormat(source.format);
  if (!sws_isSupportedInput(format)) return false;
  // From RGB and palette layouts libswscale converts more slowly into rows
  // that run backwards (a 160x120 RGB555 picture took twice as long as the
  // padded route with its copy), so those keep the padded route.
  straightIntoDib_ = isYuv(source.format) && out_.width % kBlockPixels == 0;
  if (!straightIntoDib_ && !allocatePadded()) return false;
  scaler_.reset(sws_getContext(out_.width, out_.height, format, out_.width, out_.height,
                               outFormat_, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_) return false;
  if (isYuv(source.format)) {
    int* inverse;
    int* table;
    int fullIn, fullOut, brightness, contrast, saturation;
    sws_getColorspaceDetails(scaler_.get(), &inverse, &fullIn, &table, &fullOut, &brightness,
                             &contrast, &saturation);
    if (source.range != AVCOL_RANGE_UNSPECIFIED) fullIn = source.range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(scaler_.get(), matrixFor(source.colorspace), fullIn, table, fullOut,
                             brightness, contrast, saturation);
  }
  source_ = source;
  return true;
}

bool DibConverter::convert(const AVFrame& picture, BYTE* bits) {
  if (picture.width != out_.width || picture.height != out_.height) return false;
  if (!prepare({picture.format, streamValue(picture.colorspace), streamValue(picture.color_range)}))
    return false;
  if (straightIntoDib_)
    return scale(picture, bits + std::ptrdiff_t(out_.height - 1) * out_.stride, -out_.stride);
  if (!scale(picture, padded_->data[0], padded_->linesize[0])) return false;
  copyIntoDib(bits);
  return true;
}

// libswscale checks its arguments before it writes anything.
bool DibConverter::scale(const AVFrame& picture, BYTE* topRow, int linesize) {
  std::uint8_t* const planes[4] = {topRow};
  const int linesizes[4] = {linesize};
  return sws_scale(scaler_.get(), picture.data, picture.linesize, 0, out_.height, planes,
                   linesizes) == out_.height;
}

// The top row of the picture is the last row of the DIB.
void DibConverter::copyIntoDib(BYTE* bits) const {
  const std::size_t rowBytes = std::size_t(out_.rowBytes());
  for (int row = 0; row < out_.height; ++row)
    std::memcpy(bits + std::ptrdiff_t(out_.height - 1 - row) * out_.stride,
                padded_->data[0] + std::ptrdiff_t(row) * padded_->linesize[0], rowBytes);
}

}  // namespace platform::drivers::codec
