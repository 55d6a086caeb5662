// The main window's layout rule: the full layout from 820 pixels of client
// height, and below it lists and panes that share the height, whole and
// above the status bar.
#include "window_layout.h"

#include <gtest/gtest.h>

namespace {

void ExpectRect(const LayoutRect& rect, int x, int y, int width, int height, const char* what) {
  EXPECT_EQ(x, rect.x) << what;
  EXPECT_EQ(y, rect.y) << what;
  EXPECT_EQ(width, rect.width) << what;
  EXPECT_EQ(height, rect.height) << what;
}

TEST(WindowLayout, FullLayoutFromItsHeightUp) {
  // A 1280x1024 screen's maximised window, and the smallest full one.
  for (const int height : {940, FullLayoutClientHeight}) {
    const MainLayout layout = ComputeMainLayout(1272, height, height - 20);
    ExpectRect(layout.deletedFileList, 200, 133, 1072, 300, "deleted-file list");
    ExpectRect(layout.fileTypeList, 0, 133, 200, 300, "file-type list");
    ExpectRect(layout.previewPanel, 200, 444, 800, 55, "preview band");
    ExpectRect(layout.infoPanel, 0, 445, 200, 55, "info band");
    ExpectRect(layout.previewPane, 200, 498, 1072, height - 520, "preview pane");
    ExpectRect(layout.infoPane, 0, 498, 200, height - 520, "info pane");
  }
}

TEST(WindowLayout, BelowItListsAndPanesShareTheHeightAboveTheStatusBar) {
  struct Case {
    int width, height, statusTop;
  };
  const Case kCases[] = {{1016, 700, 680},
                         {1016, FullLayoutClientHeight - 1, FullLayoutClientHeight - 21},
                         {760, 520, 498},
                         {MinimumClientWidth, MinimumClientHeight, MinimumClientHeight - 22}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const MainLayout layout = ComputeMainLayout(c.width, c.height, c.statusTop);
    const LayoutRect list = layout.deletedFileList;
    const LayoutRect pane = layout.previewPane;
    EXPECT_EQ(133, list.y);
    EXPECT_EQ(c.width - 200, list.width);
    EXPECT_EQ(list.height, layout.fileTypeList.height);
    EXPECT_EQ(c.statusTop - 2, pane.bottom());
    EXPECT_EQ(pane.bottom(), layout.infoPane.bottom());
    // An even share: no more than a pixel between them.
    EXPECT_LE(pane.height - list.height, 1);
    EXPECT_GE(pane.height, list.height);
    // The bands lie between lists and panes, touching neither.
    EXPECT_GT(layout.previewPanel.y, list.bottom());
    EXPECT_LE(layout.previewPanel.bottom(), pane.y);
    EXPECT_GT(layout.infoPanel.y, layout.fileTypeList.bottom());
    EXPECT_LE(layout.infoPanel.bottom(), layout.infoPane.y);
    // Room for a header and a few rows, and a few lines of text.
    EXPECT_GE(list.height, 80);
    EXPECT_GE(pane.height, 80);
  }
}

TEST(WindowLayout, NoNegativeSizeBelowTheMinimum) {
  const MainLayout layout = ComputeMainLayout(100, 150, 130);
  EXPECT_EQ(0, layout.deletedFileList.width);
  EXPECT_EQ(0, layout.deletedFileList.height);
  EXPECT_EQ(0, layout.previewPane.height);
}

}  // namespace
