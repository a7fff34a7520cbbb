// What the display layer (DirectDraw) needs of the window system: the
// display's pixel format, the screen's size, and the pixels of a window's
// drawing area. Everything here runs on the UI thread.
#pragma once

#include "platform/gui/window_pixels.h"
#include "win32.h"

namespace platform::gui {

// The pixel format of the display, as a surface describes it. Palettised
// formats have 8 bits and no masks.
struct PixelFormat {
  DWORD bitsPerPixel = 32;
  DWORD redMask = 0xFF0000;
  DWORD greenMask = 0xFF00;
  DWORD blueMask = 0xFF;
  bool palettized() const { return bitsPerPixel == 8; }
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// Opens the selected gui driver's display once; false when there is none.
bool openDisplay();

// The display's format: the driver's (the X visual), unless the setting
// AVISHOW_DISPLAY (8, 555, 565, 24 or 32) overrides it. Needs openDisplay().
PixelFormat displayFormat();

// The screen's size in pixels. Needs openDisplay().
int screenWidth();
int screenHeight();

// A window's drawing area, for the primary surface's scan-out.
class DrawingArea {
 public:
  virtual ~DrawingArea() = default;
  // Where the drawing area lies on the screen (right and bottom exclusive).
  virtual RECT screenRect() const = 0;
  virtual WindowPixels& pixels() = 0;
  // Whether the window can be seen: shown, mapped and not minimised. A
  // window that comes back into sight repaints itself from pixels().
  virtual bool visible() const = 0;
  // Asks the driver to show pixels() in the drawing area, whole: at once,
  // or within a frame.
  virtual void invalidate() = 0;
};

// The drawing area of a live window, or null for a handle that names none.
DrawingArea* drawingAreaOf(HWND window);

}  // namespace platform::gui
