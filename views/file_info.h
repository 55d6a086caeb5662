#pragma once
// The details and preview panes of the selected file.

#include <windows.h>

#include <string>

// One time stamp as the details show it, in UTC.
std::string FormatFileTime(FILETIME time);

// Fills PreviewPane with the first bytes of entry's data; row is the
// deleted-file list row whose "Sector" text names the first cluster.
void ShowFilePreview(int entry, int row);

// For the row that holds the selection mark of DeletedFileList: the preview
// and the details. Nothing happens without a mark.
void ShowSelectedFile();
