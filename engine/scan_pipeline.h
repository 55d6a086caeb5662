#pragma once
// The scan spread over threads: one thread reads the MFT ahead in batches of
// records, in MFT order (the volume is never read from two threads at once),
// workers fix up and decode the batches on the machine's cores, and the
// scan's own thread takes the outcomes batch by batch in record order, so
// that everything it builds is what one thread reading and decoding record
// after record builds. All memory is had before the first read.

#include <cstdint>

#include "mft_map.h"
#include "scan_record.h"
#include "volume.h"

// Threads that decode during a scan; 1 reads and decodes on the scan's own
// thread, record after record, as without this machinery. 0 (the start
// value) takes as many as the machine has cores, up to 4.
void SetScanThreads(int threads);
// The count a scan of now would use (at least 1).
int ScanThreads();
// Threads for the work after a scan that waits for no single reader (the
// directory paths, a listing's rows): the count SetScanThreads asked for,
// else as many as the machine has cores, up to 8.
int AfterScanThreads();

// Records per batch; 0 restores the default. Tests make batches small so
// that a small MFT spans many.
void SetScanBatchRecords(uint32_t records);

// One record as the pipeline hands it to the scan, in record order.
struct PipelineRecord {
  uint64_t position;  // the record's place in the MFT
  bool unreadable;    // could not be read; outcome and data unset
  RecordOutcome outcome;
  const uint8_t* data;  // fixed up, recordSize bytes, valid during the call
};

class PipelineSink {
 public:
  // False stops the scan (a cancel): no later record is handed on.
  virtual bool Take(const PipelineRecord& record) = 0;

 protected:
  ~PipelineSink() = default;
};

struct PipelineEnd {
  bool endedEarly;
  uint64_t missingFrom;
  uint64_t volumeEnd;
};

// Whether the pipeline can read this MFT (whole records per batch that end
// on sector boundaries) with threads decoding; else the caller scans alone.
bool PipelineSuits(const MftMap& map, int threads);

// Reads the whole MFT of map through threads decoders and hands every record
// to sink in order. False when its memory or threads cannot be had (nothing
// was read then, and the caller scans alone).
bool RunScanPipeline(VolumeHandle volume, const MftMap& map, bool numberedByPosition, int threads,
                     PipelineSink& sink, PipelineEnd& end);
