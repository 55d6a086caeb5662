/*
 * Holds the scan and its finds in one static object, built at first use. Both replace functions
 * stop the reading of shown files before the old data goes, then hand the lists the new data.
 */
#include "current_scan.h"

#include <utility>

#include "views.h"

namespace {

struct ShellScan {
  std::unique_ptr<ScanResult> scan{new ScanResult};
  CarveResult finds;
};

ShellScan& Current() {
  static ShellScan current;
  return current;
}

}  // namespace

ScanResult& CurrentScan() { return *Current().scan; }

CarveResult& CurrentFinds() { return Current().finds; }

void ReplaceCurrentScan(std::unique_ptr<ScanResult> scan) {
  StopReadingShownFiles();
  ShellScan& current = Current();
  // Null becomes an empty scan, so CurrentScan always has an object to return.
  current.scan = scan != nullptr ? std::move(scan) : std::unique_ptr<ScanResult>(new ScanResult);
  current.finds = CarveResult{};
  ShowFilesInLists(*current.scan, current.finds);
}

void ReplaceCurrentFinds(CarveResult finds) {
  StopReadingShownFiles();
  ShellScan& current = Current();
  current.finds = std::move(finds);
  ShowFilesInLists(*current.scan, current.finds);
}

void ClearCurrentScan() { ReplaceCurrentScan(nullptr); }
