#pragma once
// Where the main window's moving controls go for a client area of a given
// size: the two lists, the band of picture panels under them, and the two
// panes, all above the status bar. Free of any window, so that the rule can
// be checked anywhere.

struct LayoutRect {
  int x, y, width, height;
  int bottom() const { return y + height; }
};

struct MainLayout {
  LayoutRect deletedFileList;
  LayoutRect fileTypeList;
  LayoutRect infoPanel;     // the band under the file-type list (its bitmap's size)
  LayoutRect previewPanel;  // the band under the deleted-file list (its bitmap is wider)
  LayoutRect previewPane;
  LayoutRect infoPane;
};

// The height from which the window keeps its full layout: the lists 300
// pixels high, the panes taking the rest.
constexpr int FullLayoutClientHeight = 820;

// The smallest client area under which nothing is cut.
constexpr int MinimumClientWidth = 640;
constexpr int MinimumClientHeight = 400;

// statusBarTop: the status bar's top edge in client coordinates.
MainLayout ComputeMainLayout(int clientWidth, int clientHeight, int statusBarTop);
