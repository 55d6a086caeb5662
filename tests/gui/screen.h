#pragma once
// What the display shows: pixels read off the screen, the check that every
// control of a window has painted, and screenshots that are held against
// the screen before they count.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

// The pixels of a rectangle of the screen as 0xRRGGBB, row by row.
class ScreenPixels {
 public:
  ScreenPixels() = default;
  // The part of area (screen coordinates) that lies on the screen.
  explicit ScreenPixels(const RECT& area);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  // x and y relative to the area's top left corner.
  uint32_t At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // How many pixels of the part of the area that rect (screen coordinates)
  // covers have this colour.
  int Count(const RECT& rect, uint32_t colour) const;
  // How many colours that part shows.
  int Colours(const RECT& rect) const;

  // A 24- or 32-bit BMP file's pixels; empty when it is not one.
  static ScreenPixels FromBmp(const std::string& bytes);

 private:
  RECT Clip(const RECT& rect) const;

  RECT area_{};
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

// 0xRRGGBB of a system colour, as ScreenPixels holds colours.
uint32_t SystemColour(int index);

// The rectangle of a window on the screen.
RECT ScreenRect(HWND window);
// The smallest rectangle that holds both.
RECT Union(const RECT& a, const RECT& b);

// Has the window and each control of it redrawn now, then waits until the
// program has answered and the display has had time to show it.
void RedrawAndWait(HWND window);

// The first visible control of window whose rectangle shows a single colour
// on the screen, as a control that has not painted does; "" when every one
// shows more.
std::string UnpaintedControl(HWND window, const ScreenPixels& screen);

// Asks the harness to save the screen's area (the part of it on the screen)
// as <screenshotDir>/<name>.png
// and checks that the saved picture is what the screen shows there, pixel
// for pixel (asked again while the display still lags behind). An empty
// detail means it is; otherwise it says why not.
std::string TakeScreenshot(const std::string& name, const RECT& area);

// Redraws windows (the last one lies on top), checks that every control of
// them has painted, and takes the screenshot of the screen they cover. ""
// when all went well; otherwise what did not.
std::string PaintedScreenshot(const std::string& name, const std::vector<HWND>& windows);

}  // namespace gui
