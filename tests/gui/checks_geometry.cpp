// Boot sectors that describe no volume that can be read, and one the scan
// mends, in the window:
//   q: a boot sector claiming 1536-byte sectors
//   r: a record-size byte of 4096 on a volume of 1024-byte records
// (as geometry.drives maps them).
#include <string>

#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

constexpr char kImpossibleGeometryDrive = 'q';
constexpr char kMendedRecordSizeDrive = 'r';

}  // namespace

GUI_SCENARIO(scan_refuses_an_impossible_geometry_and_mends_the_record_size) {
  const std::string name = "geometry";
  const std::string directory = gui::MakeScratchDirectory("geometry");
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {});
  if (!app) return;

  // Refused with its reason in the error box, and with no other box: the
  // volume is NTFS, only its geometry is impossible.
  flow::ScanWindows seen;
  if (Check(name + ": drive dialog q:", flow::StartScan(*app, kImpossibleGeometryDrive, seen))) {
    CheckText(name + ": the reason",
              "Volume-Geometry-Error\nThe boot sector describes no volume that can be read: 1536 "
              "bytes per sector: no power of two from 512 to 4096",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 10000));
    Check(name + ": scan dialog ends", flow::WaitScanEnd(*app, seen));
    flow::WaitIdle(*app);
    CheckText(name + ": no second box", "",
              gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 1500));
    CheckNumber(name + ": no rows", 0, gui::ListRowCount(app->Control(kDeletedFileListId)));
  }

  // Read as record 0 says: every deleted file of the standard set, and the
  // notes box says how the records were read.
  flow::ScanWindows mended;
  if (Check(name + ": drive dialog r:", flow::StartScan(*app, kMendedRecordSizeDrive, mended))) {
    Check(name + ": scan of r: ends", flow::WaitScanEnd(*app, mended));
    const std::string notes = gui::ReadAndCloseMessageBox(app->ProcessId(), "Scan", 10000);
    // In the box without the console's column padding.
    Check(name + ": notes name the record size: " + notes,
          notes.find("MFT Record Size: 1024 bytes, as record 0 says (the boot sector says 4096)") !=
                  std::string::npos &&
              notes.find("  ") == std::string::npos);
    flow::WaitIdle(*app);
    const flow::Manifest manifest =
        flow::LoadManifest(gui::GetOptions().fixtureDir + "\\standard-4k.json");
    int rows = 0;
    for (const flow::DeletedFile& file : manifest.files)
      rows += static_cast<int>(file.names.size());
    Check(name + ": manifest read", manifest.ok);
    CheckNumber(name + ": every deleted file listed", rows,
                gui::ListRowCount(app->Control(kDeletedFileListId)));
  }
  gui::ExitAndCheck(name, *app);
}
