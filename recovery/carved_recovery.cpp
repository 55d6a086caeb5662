/*
 * Copies carved finds from the volume into new files, one at a time or a whole search's into a
 * directory, and puts the outcome into words. RecoverCarvedFiles hands each find to
 * RecoverUnderFreeName, which tries names until RecoverCarvedFile gets past one that is taken;
 * CopyFind then moves the bytes in chunks. Bytes that cannot be read are replaced in place and
 * counted, so what follows keeps its offset. The outcome holds indexes into the search result, so
 * DescribeCarvedOutcome must be given the same result that was copied.
 */
#include "carved_recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bulk_recovery.h"
#include "output_file.h"

namespace {

// Must stay a multiple of the sector size: CopyFind rounds each read up to whole sectors, and the
// rounded span has to fit the buffer.
constexpr uint32_t CopyChunk = 1u << 20;
constexpr unsigned MaxNameTries = 1u << 20;

// Reads size bytes (whole sectors) at position into out; a failed read is
// retried sector by sector, and the sectors that still fail become zeros.
uint64_t ReadOrZero(VolumeHandle volume, uint32_t sector, uint64_t position, uint8_t* out,
                    uint32_t size) {
  uint32_t got = 0;
  if (SeekVolume(volume, position) && ReadVolume(volume, out, size, got) && got == size) return 0;
  uint64_t lost = 0;
  for (uint32_t done = 0; done < size; done += sector) {
    // Reset for each sector, so that a failed seek zeroes all of it and not just what an earlier
    // count left over.
    got = 0;
    if (!SeekVolume(volume, position + done) || !ReadVolume(volume, out + done, sector, got) ||
        got < sector) {
      std::memset(out + done + got, 0, sector - got);
      lost += sector - got;
    }
  }
  return lost;
}

RecoveryResult CopyFind(VolumeHandle volume, const CarveGeometry& geometry, const CarvedFile& file,
                        OutputFile& output) {
  const uint32_t sector = geometry.bytesPerSector >= 512 ? geometry.bytesPerSector : 512;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[CopyChunk]);
  const uint64_t start = file.firstCluster * geometry.bytesPerCluster;
  uint64_t lost = 0;
  for (uint64_t done = 0; done < file.length;) {
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(CopyChunk, file.length - done));
    // Rounded up for the read alone: a last piece of 1000 bytes is read as 1024 with 512-byte
    // sectors, and 1000 are written.
    const uint32_t span = (take + sector - 1) / sector * sector;
    const uint64_t zeros = ReadOrZero(volume, sector, start + done, buffer.get(), span);
    // Zeros can lie in the rounding past the file's end: with 100 bytes left in a lost 512-byte
    // sector, 100 count as lost.
    lost += std::min<uint64_t>(zeros, take);
    if (!output.Write(buffer.get(), take))
      return RecoveryFailed(RecoveryFailure::WriteFailed, output.systemError());
    done += take;
  }
  // Tested before the lost bytes, so a find that is both partial and damaged counts as partial;
  // its lost bytes are still passed on.
  if (file.partial) return {RecoveryOutcome::Incomplete, RecoveryFailure::StructureBroken, lost, 0};
  if (lost > 0) return {RecoveryOutcome::Incomplete, RecoveryFailure::None, lost, 0};
  return {RecoveryOutcome::Complete, RecoveryFailure::None, 0, 0};
}

}  // namespace

// The file is created before the space check, and a taken name therefore shows up as OutputExists
// before anything is read from the volume.
RecoveryResult RecoverCarvedFile(VolumeHandle volume, const CarveGeometry& geometry,
                                 const CarvedFile& file, const PathChar* outputPath) {
  if (geometry.bytesPerCluster == 0) return RecoveryFailed(RecoveryFailure::NoSuchFile);
  OutputFile output;
  RecoveryFailure failure = output.Create(outputPath);
  if (failure == RecoveryFailure::None) failure = output.CheckFreeSpace(file.length);
  if (failure != RecoveryFailure::None) return RecoveryFailed(failure, output.systemError());
  const RecoveryResult result = CopyFind(volume, geometry, file, output);
  // Only a failed copy is discarded; an incomplete one is kept with its zeros.
  if (result.outcome == RecoveryOutcome::Failed) {
    output.Discard();
    return result;
  }
  // A copy counts as written only once the close succeeds, even if each write before it did.
  if (!output.CloseAndKeep())
    return RecoveryFailed(RecoveryFailure::WriteFailed, output.systemError());
  return result;
}

namespace {

// directory, separator and name as one path; false when it is longer than
// the paths the program handles.
bool JoinCarvedPath(PathString& path, const char* directory, const NameString& name) {
  // The path is filled in even when it proves too long, so the caller can still name it in a
  // problem report.
  path = PathFromSystemText(directory);
  path += static_cast<PathChar>(OutputPathSeparator());
  path += PathNameOf(name);
  return path.size() < 1024;
}

// Creating the file is itself the test for a free name, so no separate look at the directory is
// needed. On return path holds the last name tried.
RecoveryResult RecoverUnderFreeName(VolumeHandle volume, const CarveGeometry& geometry,
                                    const CarvedFile& file, const char* directory,
                                    PathString& path) {
  char text[64];
  CarvedFileName(file, text, sizeof text);
  const NameString name = AsciiName(text);
  const size_t limit = OutputNameLimit(directory);
  RecoveryResult result = RecoveryFailed(RecoveryFailure::PathTooLong);
  for (unsigned number = 1; number <= MaxNameTries; ++number) {
    NameString candidate;
    if (!CandidateFileName(name, number, limit, candidate)) {
      // No candidate fits the limit, so the plain name is what gets reported.
      JoinCarvedPath(path, directory, name);
      return RecoveryFailed(RecoveryFailure::PathTooLong);
    }
    if (!JoinCarvedPath(path, directory, candidate))
      return RecoveryFailed(RecoveryFailure::PathTooLong);
    result = RecoverCarvedFile(volume, geometry, file, path.c_str());
    // Only a taken name leads to another try; other failures would repeat under any name.
    if (result.outcome != RecoveryOutcome::Failed ||
        result.failure != RecoveryFailure::OutputExists)
      return result;
  }
  return result;
}

// Puts each file into exactly one of four counts. StructureBroken is what separates partial from
// incomplete, as both come with the outcome Incomplete.
void Count(CarvedBulkOutcome& outcome, size_t index, const RecoveryResult& result) {
  if (result.outcome == RecoveryOutcome::Complete) {
    ++outcome.complete;
    return;
  }
  if (result.outcome == RecoveryOutcome::Failed)
    ++outcome.failed;
  else if (result.failure == RecoveryFailure::StructureBroken)
    ++outcome.partial;
  else
    ++outcome.incomplete;
  // The first few problems are kept for the message; later ones are counted only.
  if (outcome.named < CarvedBulkOutcome::NamedLimit)
    outcome.problems[outcome.named++] = {index, result};
}

}  // namespace

CarvedBulkOutcome RecoverCarvedFiles(VolumeHandle volume, const CarveGeometry& geometry,
                                     const CarveResult& result, const char* directory,
                                     OperationProgress* progress, CarvedProblemCallback problem,
                                     void* context) {
  CarvedBulkOutcome outcome;
  outcome.selected = static_cast<int>(result.files.size());
  uint64_t total = 0, done = 0;
  for (const CarvedFile& file : result.files) total += file.length;
  // Chosen once from the total, so the progress text keeps the same unit from start to end.
  const SizeUnit unit = ChooseSizeUnit(total);
  PathString path;
  for (size_t i = 0; i < result.files.size(); ++i) {
    // Looked at between files only, so a file that has been started is finished first.
    if (progress != nullptr && progress->CancelRequested()) {
      outcome.cancelled = true;
      break;
    }
    const RecoveryResult one =
        RecoverUnderFreeName(volume, geometry, result.files[i], directory, path);
    ++outcome.reached;
    Count(outcome, i, one);
    if (one.outcome != RecoveryOutcome::Complete && problem != nullptr)
      problem(context, i, path.c_str(), one);
    // Failed files advance it by their full length too, so the percentage reaches 100: with files
    // of 300 and 100 bytes, the first brings it to 75.
    done += result.files[i].length;
    if (progress != nullptr) {
      char text[1024];
      FormatRecoveredSize(text, sizeof text, unit, done, total);
      progress->Report(text, total == 0 ? 100 : static_cast<int>(done * 100 / total));
    }
  }
  return outcome;
}

namespace {

// The format must take exactly two ints; text past 255 characters is cut.
std::string Line(const char* format, int a, int b) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

CarvedBulkMessage DescribeCarvedOutcome(const CarveResult& result,
                                        const CarvedBulkOutcome& outcome) {
  const int notReached = outcome.selected - outcome.reached;
  const bool problems = outcome.failed > 0 || outcome.incomplete > 0 || outcome.partial > 0;
  // Stopping early rules out the success message even when each file reached was written whole.
  if (!problems && !(outcome.cancelled && notReached > 0))
    return {"All Selected Files Recovered", "Torvellin"};
  std::string text;
  if (outcome.failed > 0)
    text +=
        Line("%d of %d selected files could not be recovered.\n", outcome.failed, outcome.selected);
  if (outcome.partial > 0)
    text += Line(
        "%d of %d selected files are partial: only the part whose structure checks out was "
        "found.\n",
        outcome.partial, outcome.selected);
  if (outcome.incomplete > 0)
    text += Line(
        "%d of %d selected files are incomplete: bytes that could not be read were written as "
        "zeros.\n",
        outcome.incomplete, outcome.selected);
  if (outcome.cancelled && notReached > 0)
    text += Line("Stopped: %d of %d selected files were not recovered.\n", notReached,
                 outcome.selected);
  if (outcome.named > 0) text += "\n";
  for (int i = 0; i < outcome.named; ++i) {
    char name[64];
    CarvedFileName(result.files[outcome.problems[i].index], name, sizeof name);
    text += std::string(name) + ": " + DescribeRecoveryResult(outcome.problems[i].result) + "\n";
  }
  // With 4 failed, 2 partial and 1 incomplete, 5 are named and the last line reads "and 2 more".
  const int unnamed = outcome.failed + outcome.incomplete + outcome.partial - outcome.named;
  if (unnamed > 0) text += "and " + std::to_string(unnamed) + " more\n";
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // A stop without problems is no error and keeps the ordinary caption.
  return {text, problems ? "Error" : "Torvellin"};
}
