#pragma once
// Facts of the NTFS on-disk layout that more than one decoder needs.

#include <cstdint>

// The usual MFT record size; volumes with 4096-byte sectors have records of
// 4096 bytes, which is the largest the decoders take.
constexpr int MftRecordSize = 1024;
constexpr int MaxMftRecordSize = 4096;
constexpr int MinMftRecordSize = 512;
constexpr int FixupSectorSize = 512;  // update-sequence stride inside a record

// Boot sector fields.
namespace boot_field {
constexpr int OemId = 3;
constexpr int BytesPerSector = 11;
constexpr int SectorsPerCluster = 13;
constexpr int TotalSectors = 40;
constexpr int MftCluster = 48;
constexpr int MirrorCluster = 56;
constexpr int ClustersPerRecord = 64;
}  // namespace boot_field

// The largest cluster NTFS makes: 2 MiB.
constexpr uint32_t MaxBytesPerCluster = 2u << 20;

// MFT record header fields.
namespace record_field {
constexpr int UpdateSequenceOffset = 4;
constexpr int UpdateSequenceCount = 6;
constexpr int SequenceNumber = 16;
constexpr int FirstAttribute = 20;
constexpr int Flags = 22;
constexpr int BytesInUse = 24;
constexpr int BaseReference = 32;
constexpr int RecordNumber = 44;
}  // namespace record_field

constexpr uint16_t RecordInUse = 0x0001;
constexpr uint16_t RecordIsDirectory = 0x0002;

// Attribute header fields (common, then non-resident, then resident).
namespace attribute_field {
constexpr int Type = 0;
constexpr int Length = 4;
constexpr int NonResident = 8;
constexpr int NameLength = 9;
constexpr int NameOffset = 10;
constexpr int Flags = 12;
constexpr int ValueLength = 16;    // resident
constexpr int ValueOffset = 20;    // resident
constexpr int LowestVcn = 16;      // non-resident
constexpr int HighestVcn = 24;     // non-resident
constexpr int RunListOffset = 32;  // non-resident
constexpr int CompressionUnit = 34;
constexpr int AllocatedSize = 40;
constexpr int DataSize = 48;
constexpr int InitializedSize = 56;
constexpr int NonResidentHeaderSize = 64;
constexpr int ResidentHeaderSize = 24;
}  // namespace attribute_field

constexpr uint32_t TypeStandardInformation = 0x10;
constexpr uint32_t TypeAttributeList = 0x20;
constexpr uint32_t TypeFileName = 0x30;
constexpr uint32_t TypeData = 0x80;
constexpr uint32_t TypeIndexRoot = 0x90;
constexpr uint32_t TypeReparsePoint = 0xC0;
constexpr uint32_t AttributeListEnd = 0xFFFFFFFFu;

// $FILE_NAME value fields.
namespace file_name_field {
constexpr int ParentReference = 0;
constexpr int ParentSequence = 6;
constexpr int CreationTime = 8;
constexpr int ModificationTime = 16;
constexpr int AccessTime = 32;
constexpr int DataSize = 48;
constexpr int FileAttributes = 56;
constexpr int NameLength = 64;
constexpr int NameSpace = 65;
constexpr int Name = 66;
}  // namespace file_name_field

// $STANDARD_INFORMATION value fields.
namespace standard_information_field {
constexpr int CreationTime = 0;
constexpr int ModificationTime = 8;
constexpr int AccessTime = 24;
constexpr int TimesEnd = 32;
}  // namespace standard_information_field

// $ATTRIBUTE_LIST entry fields.
namespace list_field {
constexpr int Type = 0;
constexpr int Length = 4;
constexpr int NameLength = 6;
constexpr int LowestVcn = 8;
constexpr int Reference = 16;
constexpr int MinimumLength = 26;
}  // namespace list_field

// A file reference: 48 bits of record number, 16 of sequence number.
constexpr uint64_t ReferenceRecordMask = 0x0000FFFFFFFFFFFFull;
constexpr int ReferenceSequenceShift = 48;

constexpr uint64_t MftRecordNumber = 0;
constexpr uint64_t RootDirectoryRecord = 5;
