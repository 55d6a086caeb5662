#pragma once
// The deleted-file catalogue and the directory table: the data model that
// the scan fills and everything after it reads. Fixed capacities, process
// global, zero at start; nothing is allocated while a scan runs.

#include <cstdint>

#include "run_list.h"

constexpr int CatalogCapacity = 66140;
constexpr int DirectoryCapacity = 1024;
constexpr int MaxSubEntries = 3;
constexpr int MftRecordSize = 1024;

// RecoveryStatus values.
constexpr uint16_t StatusNotAnalysed = 0;
constexpr uint16_t StatusIntact = 1;
constexpr uint16_t StatusDestroyed = 2;

// One named file of a deleted record: one row of the deleted-file list.
struct SubEntry {
  char name[260];      // narrowed to single bytes, 0-terminated
  char extension[64];  // after the last ".", empty when none or too long
  RunEntry runs[MaxRuns];
  int32_t runCount;  // 0 to MaxRuns
  uint8_t isDirectory;
  uint64_t creationTime;      // FILETIME
  uint64_t modificationTime;  // FILETIME
  uint64_t accessTime;        // FILETIME
  uint64_t dataSize;          // bytes
  uint16_t RecoveryStatus;    // StatusNotAnalysed, StatusIntact or StatusDestroyed
  uint64_t parentRecord;      // MFT record number of the directory that held the name
  uint64_t ownRecord;         // MFT record number the name came from
};

// One deleted MFT record.
struct CatalogEntry {
  uint8_t residentData[MftRecordSize];  // only the first dataSize bytes are the file
  uint8_t isResident;
  SubEntry subEntries[MaxSubEntries];
  int32_t subEntryCount;  // 0 to MaxSubEntries
};

// One directory name met by the scan.
struct DirectoryRecord {
  uint32_t parentRecordLow;
  uint32_t parentRecordHigh;  // always 0
  uint32_t ownRecord;
  char name[259];  // copied with a limit of 259 characters, 0-padded
  char path[520];  // written by BuildDirectoryPaths
};

extern CatalogEntry Catalog[CatalogCapacity];
extern int32_t CatalogCount;
// Drive letter of the volume that the catalogue describes.
extern char ScanDriveLetter;

extern DirectoryRecord DirectoryTable[DirectoryCapacity];
extern int32_t DirectoryCount;

// Zeroes every catalogue slot and sets CatalogCount to 0. The directory table
// is left alone.
void ClearCatalog();

// Appends entry at slot CatalogCount; false (and nothing stored) when full.
bool AppendCatalogEntry(const CatalogEntry& entry);

// Appends a directory record made of the sub-entry's parent and own record
// numbers and its name; false (and nothing stored) when the table is full.
bool AppendDirectoryRecord(const SubEntry& sub);
