#pragma once
// The details and preview panes of the selected file.

// Fills PreviewPane with the first bytes of the data of sub-entry sub of
// catalogue entry entry.
void ShowFilePreview(int entry, int sub);

// For the row that holds the selection mark of DeletedFileList: the preview
// and the details. Nothing happens without a mark.
void ShowSelectedFile();

// Shows the marked file once the current message is handled, if the mark
// has moved to another file than the panes show.
void RefreshPanesSoon();

// The rows the panes' file came from are gone (a refill, a new scan): the
// panes show no file and no row holds the mark.
void ForgetShownFile();
