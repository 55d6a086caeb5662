#pragma once
// Builds 1024-byte MFT records and small volume images for the engine tests:
// the attributes are laid out as NTFS lays them out (8-byte aligned, ended
// by FF FF FF FF) and the update-sequence words are applied to both sectors.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Record = std::array<uint8_t, 1024>;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t TestUpdateSequenceNumber = 0x0185;

struct FileNameFields {
  std::u16string name;
  uint32_t parent = 5;
  uint8_t nameSpace = 1;  // Win32
  uint64_t dataSize = 0;
  uint32_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint64_t accessTime = 0;
};

FileNameFields NameOf(const std::string& name, uint32_t parent = 5, uint64_t dataSize = 0);
FileNameFields DirectoryNameOf(const std::string& name, uint32_t parent = 5);

class RecordBuilder {
 public:
  RecordBuilder(uint32_t recordNumber, uint16_t flags);

  RecordBuilder& StandardInformation();
  RecordBuilder& FileName(const FileNameFields& name);
  RecordBuilder& NonResidentData(const Bytes& runList, uint64_t dataSize,
                                 const std::u16string& streamName = u"");
  RecordBuilder& ResidentData(const Bytes& value, const std::u16string& streamName = u"");
  RecordBuilder& IndexRoot(const std::vector<FileNameFields>& entries);
  // Any attribute, as given (its header included).
  RecordBuilder& RawAttribute(const Bytes& attribute);
  // A later extent of the unnamed $DATA: its runs from lowestVcn on.
  RecordBuilder& DataExtent(uint64_t lowestVcn, const Bytes& runList, uint64_t dataSize);
  // A resident $ATTRIBUTE_LIST naming, for each (lowest VCN, record), an
  // unnamed $DATA extent; the record's sequence in the reference is 1.
  RecordBuilder& AttributeList(const std::vector<std::pair<uint64_t, uint64_t>>& dataExtents);
  RecordBuilder& Sequence(uint16_t sequence);
  RecordBuilder& BaseReference(uint64_t reference);

  // The record with its end marker, bytes in use and update-sequence words.
  Record Build() const;
  // The same for a record of size bytes (a multiple of 512).
  Bytes BuildSized(size_t size) const;

 private:
  Bytes Header(uint32_t type, uint32_t length, bool nonResident, const std::u16string& name) const;
  void Add(Bytes attribute);

  uint32_t recordNumber_;
  uint16_t flags_;
  uint16_t sequence_ = 1;
  uint64_t baseReference_ = 0;
  Bytes attributes_;
};

Bytes FileNameValueBytes(const FileNameFields& name);
// The mapping pairs of runs given as (first cluster, clusters); a first
// cluster of -1 is a sparse run.
Bytes RunListOf(const std::vector<std::pair<int64_t, uint64_t>>& runs);
void PutLe(Bytes& bytes, size_t pos, uint64_t value, int width);

// A path in the test temp directory that no other test uses.
std::string TestTempPath(const std::string& fileName);

// A volume image in memory: a boot sector and blocks placed at byte offsets.
class ImageBuilder {
 public:
  ImageBuilder(uint16_t bytesPerSector, uint8_t sectorsPerCluster, uint64_t mftCluster,
               uint64_t mirrorCluster);
  ImageBuilder& Place(uint64_t offset, const uint8_t* data, size_t size);
  ImageBuilder& Place(uint64_t offset, const Record& record) {
    return Place(offset, record.data(), record.size());
  }
  ImageBuilder& Resize(uint64_t size);
  // The sector count the boot sector states; without it, that of the image
  // as written.
  ImageBuilder& TotalSectors(uint64_t sectors);
  Bytes& BootSector() { return bytes_; }  // the first 512 bytes
  uint64_t MftOffset() const { return mftOffset_; }

  // Writes the image to a file in the test temp directory; returns its path.
  // RemoveWrittenImages deletes the files again.
  std::string Write(const std::string& fileName) const;

 private:
  Bytes bytes_;
  uint64_t mftOffset_;
  uint16_t bytesPerSector_;
  static constexpr uint64_t SectorsOfImage = UINT64_MAX;
  uint64_t totalSectors_ = SectorsOfImage;
};

void RemoveWrittenImages();
