/*
 * Captures parts of the screen as pixels, checks that windows have painted, and has a harness
 * outside this process save pictures. PaintedScreenshot redraws the windows, polls until each
 * visible child control shows more than one colour, and passes the joint area to TakeScreenshot.
 * That prints a request on standard output, waits for a marker file, reads the saved BMP and
 * compares it with a fresh capture. Both sides are ScreenPixels in the same colour layout, so they
 * compare pixel by pixel. Failures come back as texts; an empty text means success.
 */
#include "screen.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "driver.h"

namespace gui {

namespace {

// Red is in the high byte, the reverse of a Windows COLORREF: pure red is 0xFF0000 here and
// 0x0000FF there.
uint32_t Rgb(BYTE red, BYTE green, BYTE blue) { return (red << 16) | (green << 8) | blue; }

// Goes from the last byte to the first, so 36 00 00 00 in hex reads as 54. The caller must make
// sure that the bytes are there.
uint32_t ReadLittle(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Numbers the requests over the whole run; a repeated attempt gets a new number too.
int ScreenshotCount = 0;

// The part of rect that lies on the screen: a maximised window reaches past
// its edges, where there is nothing to read.
RECT OnScreen(const RECT& rect) {
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT part{};
  // Without any overlap the result is an empty rectangle, which ScreenPixels turns into an empty
  // picture.
  IntersectRect(&part, &rect, &screen);
  return part;
}

// Asks the harness for the picture; true once its marker file is there.
bool RequestScreenshot(const std::string& name, const RECT& area) {
  const Options& options = GetOptions();
  if (options.screenshotDir.empty()) return false;
  const std::string marker = options.screenshotDir + "\\" + name + ".done";
  // A marker left from an earlier request would pass for the answer to this one.
  DeleteFileA(marker.c_str());
  printf("SCREENSHOT %s %d %ld %ld %ld %ld\n", name.c_str(), ++ScreenshotCount, area.left, area.top,
         area.right - area.left, area.bottom - area.top);
  // Output to a pipe is buffered; without the flush the harness might not see the request while
  // this side waits for it.
  fflush(stdout);
  const bool answered = WaitUntil([&] { return FileExists(marker); }, 10000);
  DeleteFileA(marker.c_str());
  return answered;
}

// "" when the pictures are alike, else where they first differ.
std::string Difference(const ScreenPixels& saved, const ScreenPixels& screen) {
  if (saved.width() != screen.width() || saved.height() != screen.height()) {
    return "saved " + std::to_string(saved.width()) + "x" + std::to_string(saved.height()) +
           ", screen " + std::to_string(screen.width()) + "x" + std::to_string(screen.height());
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if (saved.At(x, y) == screen.At(x, y)) continue;
      // All differing pixels are counted, but only the first is located, going row by row from the
      // top left.
      if (differing++ == 0) first = " from " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return differing == 0 ? "" : std::to_string(differing) + " pixels differ" + first;
}

}  // namespace

// The size comes from the clipped area, so area_ must be declared ahead of width_ and height_ in
// the class: members are initialised in that order.
ScreenPixels::ScreenPixels(const RECT& wanted)
    : area_(OnScreen(wanted)), width_(area_.right - area_.left), height_(area_.bottom - area_.top) {
  if (width_ <= 0 || height_ <= 0) {
    width_ = height_ = 0;
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top row first
  info.bmiHeader.biPlanes = 1;
  // With four bytes to a pixel the rows need no padding, so the whole bitmap can be copied as one
  // array.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (bits && BitBlt(memory, 0, 0, width_, height_, screen, area_.left, area_.top, SRCCOPY)) {
    // GDI may still hold the copy in its batch; it must be carried out before the bits are read
    // directly.
    GdiFlush();
    const uint32_t* source = static_cast<const uint32_t*>(bits);
    pixels_.assign(source, source + static_cast<size_t>(width_) * height_);
    // The fourth byte carries no colour. Clearing it makes the values comparable with those of
    // Rgb.
    for (uint32_t& pixel : pixels_) pixel &= 0xFFFFFF;
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (pixels_.empty()) width_ = height_ = 0;
}

// Accepts uncompressed 24-bit and 32-bit layouts and gives an empty picture for sizes or depths it
// cannot use. The 54 bytes are the file header of 14 and the info header of 40, which the fixed
// offsets below rely on.
ScreenPixels ScreenPixels::FromBmp(const std::string& bytes) {
  ScreenPixels picture;
  if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return picture;
  const uint32_t offset = ReadLittle(bytes, 10, 4);
  const int width = static_cast<int32_t>(ReadLittle(bytes, 18, 4));
  const int rawHeight = static_cast<int32_t>(ReadLittle(bytes, 22, 4));
  const int bits = static_cast<int>(ReadLittle(bytes, 28, 2));
  const int height = rawHeight < 0 ? -rawHeight : rawHeight;
  if ((bits != 24 && bits != 32) || width <= 0 || height <= 0) return picture;
  // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, stored as
  // 16.
  const size_t stride = (static_cast<size_t>(width) * (bits / 8) + 3) / 4 * 4;
  // The loop below reads without further checks, so a file cut short has to be turned away here.
  if (offset + stride * height > bytes.size()) return picture;
  picture.width_ = width;
  picture.height_ = height;
  picture.area_ = {0, 0, width, height};
  picture.pixels_.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // A positive height means the bottom row is stored first: with 10 rows, y = 0 is read from
    // stored row 9. A negative height means top row first.
    const size_t row = offset + stride * (rawHeight < 0 ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const size_t at = row + static_cast<size_t>(x) * (bits / 8);
      // The file stores blue, green, red, hence the reversed offsets.
      picture.pixels_[static_cast<size_t>(y) * width + x] =
          Rgb(bytes[at + 2], bytes[at + 1], bytes[at]);
    }
  }
  return picture;
}

// Turns screen coordinates into coordinates of the picture. With the area starting at x = 100, a
// rectangle from 150 to 200 becomes 50 to 100. One that lies outside comes back empty, so the
// loops over it do not run.
RECT ScreenPixels::Clip(const RECT& rect) const {
  RECT clipped{};
  IntersectRect(&clipped, &rect, &area_);
  OffsetRect(&clipped, -area_.left, -area_.top);
  return clipped;
}

int ScreenPixels::Count(const RECT& rect, uint32_t colour) const {
  const RECT part = Clip(rect);
  int count = 0;
  for (int y = part.top; y < part.bottom; ++y) {
    for (int x = part.left; x < part.right; ++x) count += At(x, y) == colour;
  }
  return count;
}

// Gives 0 for a rectangle outside the picture and 1 for a plain surface; UnpaintedControl takes
// both as not painted.
int ScreenPixels::Colours(const RECT& rect) const {
  const RECT part = Clip(rect);
  std::set<uint32_t> colours;
  for (int y = part.top; y < part.bottom; ++y) {
    for (int x = part.left; x < part.right; ++x) colours.insert(At(x, y));
  }
  return static_cast<int>(colours.size());
}

uint32_t SystemColour(int index) {
  const COLORREF colour = GetSysColor(index);
  return Rgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

RECT ScreenRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// UnionRect ignores an empty rectangle, so a window without a size does not stretch the result.
RECT Union(const RECT& a, const RECT& b) {
  RECT both{};
  UnionRect(&both, &a, &b);
  return both;
}

void RedrawAndWait(HWND window) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // An answered message means the paint messages before it are handled.
  DWORD_PTR answer = 0;
  // The wait is limited to ten seconds and its outcome is not reported; a window that stays blank
  // shows up in the later check of its controls.
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer);
  // Wine hands painted surfaces to the display a moment later.
  Sleep(300);
}

// Looks at direct children only and describes the first one that fails. Hidden controls and those
// without a size are passed over, as they have nothing to show.
std::string UnpaintedControl(HWND window, const ScreenPixels& screen) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    const RECT rect = ScreenRect(child);
    if (rect.right <= rect.left || rect.bottom <= rect.top) continue;
    if (screen.Colours(rect) <= 1) {
      return ClassName(child) + " \"" + WindowText(child) + "\" at " +
             Describe(RectIn(child, window));
    }
  }
  return "";
}

std::string TakeScreenshot(const std::string& name, const RECT& wanted) {
  const RECT area = OnScreen(wanted);
  std::string difference = "no harness answered";
  // Only a difference is worth another try, because the screen may have changed between the saved
  // picture and the capture. A missing answer or an unreadable file ends the loop at once.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) Sleep(300);
    if (!RequestScreenshot(name, area)) return "no harness answered";
    const std::string bmp = GetOptions().screenshotDir + "\\" + name + ".bmp";
    const ScreenPixels saved = ScreenPixels::FromBmp(ReadFileBytes(bmp));
    // Removed as soon as it is read, so a later attempt cannot pick up the old picture.
    DeleteFileA(bmp.c_str());
    if (saved.empty()) return "the harness saved no readable picture";
    difference = Difference(saved, ScreenPixels(area));
    if (difference.empty()) return "";
  }
  return "the picture is not what the screen shows: " + difference;
}

std::string PaintedScreenshot(const std::string& name, const std::vector<HWND>& windows) {
  // The list must name at least one window; at() throws on an empty one.
  RECT area = ScreenRect(windows.at(0));
  for (HWND window : windows) {
    RedrawAndWait(window);
    // Measured after the redraw, so the area also takes in a window that moved or grew meanwhile.
    area = Union(area, ScreenRect(window));
  }
  // Painting goes on after the program has answered; a control that has not
  // painted within the time never will.
  std::string unpainted;
  WaitUntil(
      [&] {
        // Starts each poll afresh; the name left after the last poll is the one reported below.
        unpainted.clear();
        // One capture per poll covers all windows, so they are judged at the same moment.
        const ScreenPixels screen(area);
        for (HWND window : windows) {
          if (unpainted.empty()) unpainted = UnpaintedControl(window, screen);
        }
        return unpainted.empty();
      },
      3000);
  if (!unpainted.empty()) return "not painted: " + unpainted;
  return TakeScreenshot(name, area);
}

}  // namespace gui
