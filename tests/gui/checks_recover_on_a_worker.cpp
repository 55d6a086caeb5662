// Recover of one file on a slow disk copies behind a progress dialog, with
// the window alive and a Cancel that leaves nothing; its save dialog
// proposes the file's own name in the folder recovered to last. On a
// damaged drive (j:, the standard image with unreadable sectors where the
// test build is told to put them) the scan says which records it could not
// read, and a file with an unreadable cluster is said to be incomplete.
#include <cstdint>
#include <string>

#include "flow_support.h"

namespace {

using gui::Check;
using gui::CheckNumber;
using gui::CheckText;

constexpr char kDamagedDrive = 'j';             // damaged.drives
constexpr UINT kGetFolderPath = WM_USER + 102;  // CDM_GETFOLDERPATH

// The largest file of the manifest whose clusters are its own, one run.
const flow::DeletedFile* LargestWholeFile(const flow::Manifest& manifest) {
  const flow::DeletedFile* largest = nullptr;
  for (const flow::DeletedFile& file : manifest.files) {
    if (file.resident || file.runs.size() != 1 || file.firstClusterReused || file.names.empty())
      continue;
    if (!largest || file.size > largest->size) largest = &file;
  }
  return largest;
}

// The folder the save dialog shows, asked of the dialog itself.
std::string SaveDialogFolder(HWND save) {
  // The dialog belongs to another process, and Windows does not carry pointers across for messages
  // from WM_USER up, so the text has to land in memory of that process. The buffer is sized in
  // bytes, while the message and the read count characters.
  gui::RemoteBuffer remote(save, MAX_PATH * sizeof(wchar_t));
  if (!remote.ok()) return "";
  DWORD_PTR length = 0;
  // A return of 0 means failure or no answer within 3 seconds; the caller then gets an empty
  // folder instead of a hanging test.
  if (!SendMessageTimeoutW(save, kGetFolderPath, MAX_PATH, remote.param(), SMTO_NORMAL, 3000,
                           &length))
    return "";
  return remote.ReadWideText(0, MAX_PATH);
}

// Null means the start, the drive dialog or the end of the scan failed, and the caller must give
// up. Missing rows only record a failed check: the program is still returned.
std::unique_ptr<gui::App> StartScanned(const std::string& name, const std::string& directory,
                                       char letter,
                                       const std::map<std::string, std::string>& environment) {
  // Written before the program starts: 1 lets a scan be stopped, 0 keeps the automatic analysis
  // from following it.
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, environment);
  if (!app) return nullptr;
  flow::ScanWindows seen;
  if (!Check(name + ": drive dialog", flow::StartScan(*app, letter, seen))) return nullptr;
  if (!Check(name + ": scan ends", flow::WaitScanEnd(*app, seen, 60000))) return nullptr;
  // The status bar is written as the worker ends, before the list is filled.
  HWND list = app->Control(kDeletedFileListId);
  Check(name + ": rows listed", flow::WaitFor(
                                    *app, [&] { return gui::ListRowCount(list) > 0; }, 10000));
  return app;
}

// Marks the row of the file and opens Recover's save dialog.
HWND OpenSaveDialogOn(const std::string& name, gui::App& app, const std::string& file) {
  HWND list = app.Control(kDeletedFileListId);
  const int row = flow::FindRow(list, 0, file);
  if (!Check(name + ": " + file + " listed", row >= 0)) return nullptr;
  // Recover takes its file from the selection mark, not from the highlighted row. The message
  // carries only a row number, so it needs no remote buffer.
  SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
  app.PostCommand(kRecoverCommand);
  HWND save = gui::WaitForWindow(app.ProcessId(), "Recover-File");
  Check(name + ": save dialog opens", save != nullptr);
  return save;
}

void TypeFileName(HWND save, const std::string& path) {
  const std::wstring wide = gui::WideOfUtf8(path);
  // WM_SETTEXT is a system message whose text Windows copies between processes, so a local pointer
  // will do here.
  SendMessageW(flow::SaveDialogFileName(save), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(wide.c_str()));
}

}  // namespace

GUI_SCENARIO(recover_one_on_a_worker_with_the_files_name) {
  const std::string name = "recover on a worker";
  const flow::Manifest manifest =
      flow::LoadManifest(gui::GetOptions().fixtureDir + "\\standard-4k.json");
  const flow::DeletedFile* big = LargestWholeFile(manifest);
  // At 150000 bytes per second, more than 200000 bytes take over 1.3 seconds, which leaves time to
  // find the progress dialog and press its button.
  if (!Check(name + ": a large file in the manifest", big != nullptr && big->size > 200000)) return;
  const std::string file = big->names[0].name;
  const std::string directory = gui::MakeScratchDirectory("recover_worker");
  // About two seconds for the file's one read.
  auto app = StartScanned(name, directory, gui::GetOptions().driveLetter,
                          {{"TORVELLIN_TEST_READ_BYTES_PER_SECOND", "150000"}});
  if (!app) return;
  const std::string target = gui::MakeScratchDirectory("recover_worker_target");
  const char scanned = static_cast<char>(toupper(gui::GetOptions().driveLetter));

  HWND save = OpenSaveDialogOn(name, *app, file);
  if (!save) return;
  CheckText(name + ": the save dialog proposes the file's name", file,
            gui::WindowText(flow::SaveDialogFileName(save)));
  // Recovering onto the scanned drive could overwrite the clusters still to be recovered. An empty
  // answer fails the check too.
  const std::string first = SaveDialogFolder(save);
  Check(name + ": it opens in a folder off the scanned drive",
        !first.empty() && toupper(static_cast<unsigned char>(first[0])) != scanned, first);
  // The full path also picks the folder, which the second round expects to be proposed even though
  // this copy is cancelled.
  TypeFileName(save, target + "\\stopped.bin");
  gui::PressButton(save, IDOK);
  gui::WaitForWindowGone(save);

  HWND progress = gui::WaitForWindow(app->ProcessId(), "Recover-Files", 3000);
  if (Check(name + ": the copy runs behind the progress dialog", progress != nullptr)) {
    DWORD_PTR answer = 0;
    // WM_NULL does nothing, but it is answered only if the window's thread still handles messages.
    // The progress dialog is tested after the answer, which shows that the copy had not ended by
    // then.
    Check(name + ": the window answers while it copies",
          SendMessageTimeoutA(app->Window(), WM_NULL, 0, 0, SMTO_NORMAL, 500, &answer) != 0 &&
              IsWindowVisible(progress));
    const std::string label = gui::WindowText(GetDlgItem(progress, kProgressLabelId));
    Check(name + ": the label in the unit of the size",
          label.rfind("Recovered Filesize ", 0) == 0 && label.find("(KB)") != std::string::npos,
          label);
    // The progress dialog's Cancel button has the id IDOK.
    gui::PressButton(progress, IDOK);
    const std::string said = gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 20000);
    Check(name + ": Cancel is said", said.find("stopped before its end") != std::string::npos,
          said);
    Check(name + ": Cancel leaves no file", !gui::FileExists(target + "\\stopped.bin"));
  }
  flow::WaitIdle(*app);

  // Again, into the folder of the last recovery, under the proposed name.
  save = OpenSaveDialogOn(name + " again", *app, file);
  if (!save) return;
  CheckText(name + ": the name proposed again", file,
            gui::WindowText(flow::SaveDialogFileName(save)));
  CheckText(name + ": in the folder recovered to last", flow::Lower(target),
            flow::Lower(SaveDialogFolder(save)));
  // Nothing is typed this time, so the result depends on the proposed name and folder alone.
  gui::PressButton(save, IDOK);
  // At the slowed pace, 30 seconds cover a file of up to about 4.5 million bytes.
  CheckText(name + ": the whole file", "File-Recovered",
            gui::ReadAndCloseMessageBox(app->ProcessId(), "Torvellin", 30000));
  const std::string path = target + "\\" + file;
  CheckText(name + ": written under its name, its bytes", big->sha256,
            gui::FileExists(path) ? flow::Sha256(gui::ReadFileBytes(path)) : "(no file)");
  gui::ExitAndCheck(name, *app);
}

GUI_SCENARIO(recover_from_a_damaged_drive) {
  const std::string name = "damaged drive";
  const gui::Options& options = gui::GetOptions();
  const flow::Manifest manifest = flow::LoadManifest(options.fixtureDir + "\\standard-4k.json");
  const flow::DeletedFile* big = LargestWholeFile(manifest);
  if (!Check(name + ": manifest read", manifest.ok && big != nullptr)) return;
  // Where the MFT lies, from the image's boot sector.
  const std::string boot = flow::ReadImageBytes(options.fixtureDir + "\\standard-4k.img", 0, 512);
  if (!Check(name + ": boot sector read", boot.size() == 512)) return;
  // Reads a little-endian number from its last byte down: 00 10 gives 0x10, then 0x1000, or 4096.
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed.
  auto number = [&](size_t at, size_t size) {
    uint64_t value = 0;
    for (size_t i = size; i-- > 0;) value = value << 8 | static_cast<uint8_t>(boot[at + i]);
    return value;
  };
  // Bytes per sector times sectors per cluster, for example 512 * 8 = 4096. The MFT's start at
  // 0x30 is a cluster number, hence the product below.
  const uint64_t cluster = number(0x0B, 2) * number(0x0D, 1);
  const uint64_t mft = number(0x30, 8) * cluster;
  // Records 100 and 101 unreadable, and one cluster inside the large file.
  const uint64_t inside = static_cast<uint64_t>(big->runs[0].first + 3) * cluster;
  // Byte ranges whose end is not included. With records of 1024 bytes, 102400 to 104448 past the
  // MFT's start covers records 100 and 101, provided the MFT is in one piece up to there.
  const std::string faults = std::to_string(mft + 100 * 1024) + "-" +
                             std::to_string(mft + 102 * 1024) + "," + std::to_string(inside) + "-" +
                             std::to_string(inside + cluster);
  const std::string directory = gui::MakeScratchDirectory("damaged_drive");
  flow::WriteSettings(directory, 1, 0);
  auto app = gui::StartReady(name, directory, {{"TORVELLIN_TEST_READ_FAULTS", faults}});
  if (!app) return;
  flow::ScanWindows seen;
  if (!Check(name + ": drive dialog j:", flow::StartScan(*app, kDamagedDrive, seen))) return;
  Check(name + ": scan ends", flow::WaitScanEnd(*app, seen, 30000));
  // The notes box comes between the end of the scan and the wait for rows, so this scenario takes
  // the steps of StartScanned itself.
  const std::string notes = gui::ReadAndCloseMessageBox(app->ProcessId(), "Scan", 10000);
  Check(name + ": the notes box names the unreadable records",
        notes.find("Unreadable Records: 2 (MFT records 100-101)") != std::string::npos &&
            notes.find("not in the list") != std::string::npos,
        notes);
  Check(name + ": without the console's padding", notes.find("  ") == std::string::npos, notes);
  HWND list = app->Control(kDeletedFileListId);
  Check(name + ": rows listed", flow::WaitFor(
                                    *app, [&] { return gui::ListRowCount(list) > 0; }, 10000));

  HWND save = OpenSaveDialogOn(name, *app, big->names[0].name);
  if (save) {
    const std::string path = gui::MakeScratchDirectory("damaged_drive_target") + "\\damaged.bin";
    TypeFileName(save, path);
    gui::PressButton(save, IDOK);
    const std::string said = gui::ReadAndCloseMessageBox(app->ProcessId(), "Error", 20000);
    Check(name + ": the copy is said to be incomplete",
          said.rfind("The file was recovered incomplete: ", 0) == 0, said);
    // Absence shows only by waiting, so a pass costs the full half second.
    Check(name + ": not called recovered",
          gui::WaitForWindow(app->ProcessId(), "Torvellin", 500) == nullptr);
    // The unreadable cluster must not shorten the file. A missing file counts as -1, which no size
    // equals.
    CheckNumber(
        name + ": the file kept at its size", static_cast<long long>(big->size),
        gui::FileExists(path) ? static_cast<long long>(gui::ReadFileBytes(path).size()) : -1);
  }
  flow::WaitIdle(*app);
  gui::ExitAndCheck(name, *app);
}
