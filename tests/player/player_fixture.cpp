/*
 * Makes clips whose pixels spell out frame, column and row, and tells from a surface which of
 * those frames a player drew. codedClip writes the frames, frameDrawn blits the player onto a
 * marked surface, and shownFrame compares the result with codedPixel, the formula the clip was
 * made from. That comparison depends on display_, which useDisplay replaces together with the
 * DirectDraw object.
 */
#include "player_fixture.h"

#include <cstdlib>
#include <cstring>

namespace playertest {

// Frame 1 at (2, 3) gives 0x030201, or 1 << 10 | 2 << 5 | 3 = 0x0443 in 16 bits. Values wrap, so
// 16-bit frames 0 and 32 are identical.
std::uint32_t codedPixel(int bitCount, int frame, int x, int y) {
  if (bitCount == 16) return std::uint32_t(frame & 31) << 10 | std::uint32_t(x & 31) << 5 | (y & 31);
  return std::uint32_t(y & 0xFF) << 16 | std::uint32_t(x & 0xFF) << 8 | std::uint32_t(frame & 0xFF);
}

std::uint32_t colourBits(const Display& display, std::uint32_t pixel) {
  const auto& f = display.format;
  return pixel & (f.redMask | f.greenMask | f.blueMask);
}

Bytes codedFrame(const BITMAPINFOHEADER& format, int frame) {
  const int bytes = format.biBitCount / 8;
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and get 16. The
  // padding stays zero.
  const std::size_t stride = (std::size_t(format.biWidth) * bytes + 3) / 4 * 4;
  const bool topDown = format.biHeight < 0;
  const int height = topDown ? -format.biHeight : format.biHeight;
  Bytes dib(stride * std::size_t(height));
  for (int row = 0; row < height; ++row) {
    // In a bottom-up frame of height 6, row 0 in memory holds y = 5.
    const int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < format.biWidth; ++x) {
      const std::uint32_t value = codedPixel(format.biBitCount, frame, x, y);
      std::memcpy(&dib[std::size_t(row) * stride + std::size_t(x) * bytes], &value, bytes);
    }
  }
  return dib;
}

void PlayerTest::SetUp() {
  ddraw_test::DirectDrawTest::SetUp();
  useDisplay(ddraw_test::kXrgb8888);
}

void PlayerTest::TearDown() {
  directDraw_.reset();
  ddraw_test::DirectDrawTest::TearDown();
}

// The old object is released before the display changes and the new one is created after it, so
// directDraw_ belongs to the display that display_ describes.
void PlayerTest::useDisplay(const Display& display) {
  directDraw_.reset();
  ddraw_test::DirectDrawTest::useDisplay(display);
  display_ = display;
  directDraw_ = createDirectDraw();
}

std::filesystem::path PlayerTest::codedClip(const ClipSpec& spec) {
  const BITMAPINFOHEADER picture = testsupport::bitmapHeader(
      spec.width, spec.topDown ? -spec.height : spec.height, spec.bitCount);
  testsupport::AviWriter avi;
  const int video =
      avi.addStream(testsupport::videoStream(picture, {.scale = spec.scale, .rate = spec.rate}));
  for (int n = 0; n < spec.frames; ++n) avi.addChunk(video, codedFrame(picture, n));
  // The default spec gives coded32_8x6.avi. Frame count and rate are not in the name, so specs
  // that differ only in those share a path.
  const auto path = file("coded" + std::to_string(spec.bitCount) + "_" +
                         std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                         (spec.topDown ? "_topdown" : "") + ".avi");
  avi.build().save(path);
  return path;
}

Ref<IDirectDrawSurface> PlayerTest::target(int width, int height, std::uint32_t marker) {
  auto surface = createOffscreen(directDraw(), DWORD(width), DWORD(height));
  ddraw_test::fill(surface.get(), [&](int, int) { return marker; });
  return surface;
}

// One differing pixel rules a frame out, so a partly drawn picture that still shows the marker
// gives -2. Black is tested first, and among equal frames the lowest number wins.
int PlayerTest::shownFrame(IDirectDrawSurface* surface, int width, int height, int frames) const {
  const ddraw_test::Pixels pixels = ddraw_test::read(surface);
  const int bitCount = display_.format.bitsPerPixel == 16 ? 16 : 32;
  const auto shows = [&](auto expected) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (colourBits(display_, pixels.at(x, y)) != expected(x, y)) return false;
    return true;
  };
  if (shows([](int, int) { return 0u; })) return -1;
  for (int n = 0; n < frames; ++n)
    if (shows([&](int x, int y) { return codedPixel(bitCount, n, x, y); })) return n;
  return -2;
}

int PlayerTest::frameDrawn(CAviPlayer& player, const ClipSpec& spec) {
  auto surface = target(spec.width, spec.height);
  player.BltFastTo(0, 0, surface.get());
  return shownFrame(surface.get(), spec.width, spec.height, spec.frames);
}

Bytes pictureBytes(IDirectDrawSurface* surface, int width, int height) {
  const ddraw_test::Pixels pixels = ddraw_test::read(surface);
  Bytes bytes;
  // The low byte goes first and the unused one is kept: 0x00112233 becomes 33 22 11 00.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::byte(pixels.at(x, y) >> shift));
  return bytes;
}

std::vector<Bytes> ManualClockTest::playedPictures(const std::filesystem::path& path, int width,
                                                   int height, int frames,
                                                   std::optional<DWORD_PTR> toldFramePeriod) {
  PlayerProbe player(path.c_str(), directDraw(), TRUE);
  if (toldFramePeriod)
    ICSendMessage(player.Setup().hDecompressor, ICM_DECOMPRESS_SET_PERIOD, *toldFramePeriod, 0);
  // A failed start yields an empty list, which the callers' size checks turn into a test failure.
  if (player.Start() != TRUE) return {};
  std::vector<Bytes> pictures;
  for (int n = 0; n < frames; ++n) {
    // Start has already shown frame 0, so n pictures take n - 1 advances. The player loops, so
    // `frames` may exceed the clip's length.
    if (n > 0) clock_->advance(std::chrono::milliseconds(player.m_nFramePeriod));
    auto surface = target(width, height);
    player.BltFastTo(0, 0, surface.get());
    pictures.push_back(pictureBytes(surface.get(), width, height));
  }
  player.Stop();
  return pictures;
}

const Display& displayFor(WORD bitCount) {
  switch (bitCount) {
    case 16:
      return ddraw_test::kRgb555;
    case 24:
      return ddraw_test::kRgb888;
    default:
      return ddraw_test::kXrgb8888;
  }
}

}  // namespace playertest
