#include "window_layout.h"

namespace {

constexpr int ListsTop = 133;
constexpr int LeftWidth = 200;
constexpr int FullListHeight = 300;
// From the lists' bottom: the bands start 11 and 12 pixels below it, the
// panes 65 below it, as in the full layout (lists end at 433, panes at 498).
constexpr int PreviewBandGap = 11;
constexpr int InfoBandGap = 12;
constexpr int BandHeight = 55;
constexpr int PanesGap = 65;
// The full layout lets the bands overlap the panes by a pixel or two; a
// shared one puts the panes under them.
constexpr int SharedPanesGap = InfoBandGap + BandHeight;
// In the full layout the panes end 22 pixels above the client's bottom.
constexpr int FullPanesBottomMargin = 22;
// Below it they end this far above the status bar.
constexpr int PanesAboveStatusBar = 2;

int NotNegative(int value) { return value > 0 ? value : 0; }

}  // namespace

MainLayout ComputeMainLayout(int clientWidth, int clientHeight, int statusBarTop) {
  int listHeight = FullListHeight;
  int panesBottom = clientHeight - FullPanesBottomMargin;
  int panesGap = PanesGap;
  if (clientHeight < FullLayoutClientHeight) {
    // Lists and panes share what lies between the fixed top and the status
    // bar, so that both stay whole and usable.
    panesBottom = statusBarTop - PanesAboveStatusBar;
    panesGap = SharedPanesGap;
    const int shared = NotNegative(panesBottom - ListsTop - panesGap);
    listHeight = shared / 2;
  }
  const int listsBottom = ListsTop + listHeight;
  const int panesTop = listsBottom + panesGap;
  const int rightWidth = NotNegative(clientWidth - LeftWidth);
  const int panesHeight = NotNegative(panesBottom - panesTop);
  MainLayout layout{};
  layout.deletedFileList = {LeftWidth, ListsTop, rightWidth, listHeight};
  layout.fileTypeList = {0, ListsTop, LeftWidth, listHeight};
  layout.infoPanel = {0, listsBottom + InfoBandGap, LeftWidth, BandHeight};
  layout.previewPanel = {LeftWidth, listsBottom + PreviewBandGap, 800, BandHeight};
  layout.previewPane = {LeftWidth, panesTop, rightWidth, panesHeight};
  layout.infoPane = {0, panesTop, LeftWidth, panesHeight};
  return layout;
}
