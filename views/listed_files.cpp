/*
 * Holds what the lists currently work on: pointers to the caller's scan and finds, the selected
 * type and the name places. Nothing of the scan is copied, so both objects must outlive their
 * showing here.
 */
#include "views.h"

namespace {

// Until the caller gives them something to show, the lists show nothing.
const ScanResult NoScan;
const CarveResult NoFinds;

const ScanResult* ShownScan = &NoScan;
const CarveResult* ShownFinds = &NoFinds;
bool TypeGroupsComplete = false;
NameChar SelectedType[260] = {};
NameRanks ShownNames;

}  // namespace

void ShowFilesInLists(const ScanResult& scan, const CarveResult& carved) {
  ShownScan = &scan;
  ShownFinds = &carved;
  // The places were made for the catalogue shown until now.
  ShownNames.Forget();
}

NameRanks& ShownNameRanks() { return ShownNames; }

void StopReadingShownFiles() { ShownNames.Forget(); }

ListedFiles FilesInLists() { return {*ShownScan, *ShownFinds}; }

void SetTypeGroupsComplete(bool complete) { TypeGroupsComplete = complete; }

bool TypeGroupsAreComplete() { return TypeGroupsComplete; }

void RememberSelectedType(const NameChar* text) {
  constexpr size_t Room = sizeof SelectedType / sizeof(NameChar);
  size_t length = 0;
  // Stops at 259 units, leaving the last of the 260 for the terminator.
  for (; length + 1 < Room && text[length] != 0; ++length) SelectedType[length] = text[length];
  SelectedType[length] = 0;
}

const NameChar* SelectedTypeText() { return SelectedType; }
