/*
 * Builds NTFS file records and volume images byte by byte for tests. Each attribute method of
 * RecordBuilder lays out one attribute and appends it to attributes_, so attributes end up in the
 * record in the order of the calls, and BuildSized wraps them in a record header and applies the
 * update sequence. ImageBuilder starts from a boot sector, takes blocks of bytes at given offsets
 * and writes the result to a temporary file whose path is remembered until RemoveWrittenImages
 * deletes it. PutLe underlies nearly every field written here.
 */
#include "record_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {
constexpr uint16_t UpdateSequenceOffset = 48;

// Rounds up to a multiple of 8: 84 becomes 88, and 88 stays 88.
size_t Aligned8(size_t length) { return (length + 7) & ~size_t{7}; }

// The clusters a run list maps, read as leniently as a test may write it:
// every run's length up to the 0 byte or the end.
uint64_t ClustersOf(const Bytes& runList) {
  uint64_t clusters = 0;
  for (size_t at = 0; at < runList.size() && runList[at] != 0;) {
    // The low half of a run's first byte is the width of its length, the high half the width of
    // its offset. For 22 2C 01 C8 00 both are 2, the length is 0x012C = 300 clusters, and the next
    // run starts 5 bytes on.
    const int lengthWidth = runList[at] & 0x0F, offsetWidth = runList[at] >> 4;
    uint64_t length = 0;
    // Stopping at 8 bytes keeps the shift below 64 bits, and the size check lets a list that is
    // cut short end without reading past it.
    for (int i = 0; i < lengthWidth && i < 8 && at + 1 + i < runList.size(); ++i)
      length |= uint64_t{runList[at + 1 + i]} << (8 * i);
    clusters += length;
    at += 1 + lengthWidth + offsetWidth;
  }
  return clusters;
}

// Writes two bytes per character, low byte first, with no terminator. The buffer may be shorter
// than the name needs, because PutLe extends it.
void PutName(Bytes& bytes, size_t pos, const std::u16string& name) {
  for (size_t i = 0; i < name.size(); ++i) PutLe(bytes, pos + 2 * i, name[i], 2);
}
}  // namespace

// Writes the low width bytes of value, lowest first, and extends the buffer with zeros when the
// field lies beyond its end. Higher bytes of value are dropped without notice. Width must not
// exceed 8.
void PutLe(Bytes& bytes, size_t pos, uint64_t value, int width) {
  if (bytes.size() < pos + width) bytes.resize(pos + width);
  for (int i = 0; i < width; ++i) bytes[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

FileNameFields NameOf(const std::string& name, uint32_t parent, uint64_t dataSize) {
  FileNameFields fields;
  // Each char becomes one 16-bit unit with no decoding, so this suits ASCII names only.
  fields.name.assign(name.begin(), name.end());
  fields.parent = parent;
  fields.dataSize = dataSize;
  return fields;
}

FileNameFields DirectoryNameOf(const std::string& name, uint32_t parent) {
  FileNameFields fields = NameOf(name, parent);
  fields.attributes = 0x10000000;
  return fields;
}

// The result serves both as the value of a FileName attribute and as the key of an IndexRoot
// entry. The fixed part takes 66 bytes, so a name of 3 characters gives 72.
Bytes FileNameValueBytes(const FileNameFields& name) {
  Bytes value(66 + 2 * name.name.size(), 0);
  PutLe(value, 0, name.parent, 4);
  PutLe(value, 6, 1, 2);  // sequence number of the parent reference
  PutLe(value, 8, name.creationTime, 8);
  PutLe(value, 16, name.modificationTime, 8);
  PutLe(value, 24, name.modificationTime, 8);
  PutLe(value, 32, name.accessTime, 8);
  // The same size goes into the allocated and the real size field, without rounding to clusters.
  PutLe(value, 40, name.dataSize, 8);
  PutLe(value, 48, name.dataSize, 8);
  PutLe(value, 56, name.attributes, 4);
  value[64] = static_cast<uint8_t>(name.name.size());
  value[65] = name.nameSpace;
  PutName(value, 66, name.name);
  return value;
}

RecordBuilder::RecordBuilder(uint32_t recordNumber, uint16_t flags)
    : recordNumber_(recordNumber), flags_(flags) {}

// Returns the fixed header followed directly by the name, if there is one. Callers pass 0 as the
// length because Add fills it in once the whole attribute is known.
Bytes RecordBuilder::Header(uint32_t type, uint32_t length, bool nonResident,
                            const std::u16string& name) const {
  size_t headerSize = nonResident ? 64 : 24;
  Bytes header(headerSize, 0);
  PutLe(header, 0, type, 4);
  PutLe(header, 4, length, 4);
  header[8] = nonResident ? 1 : 0;
  header[9] = static_cast<uint8_t>(name.size());
  if (!name.empty()) {
    PutLe(header, 10, headerSize, 2);
    PutName(header, headerSize, name);
  }
  return header;
}

// Pads to 8 bytes before storing the length, so that the length field includes the padding and
// leads a reader exactly to the next attribute.
void RecordBuilder::Add(Bytes attribute) {
  attribute.resize(Aligned8(attribute.size()), 0);
  PutLe(attribute, 4, attribute.size(), 4);
  attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
}

RecordBuilder& RecordBuilder::StandardInformation() {
  Bytes attribute = Header(0x10, 0, false, u"");
  // In a resident attribute, offset 16 holds the length of the value and offset 20 where it
  // starts. The 72 bytes of this value stay zero.
  PutLe(attribute, 16, 72, 4);
  PutLe(attribute, 20, 24, 2);
  attribute.resize(24 + 72, 0);
  Add(attribute);
  return *this;
}

RecordBuilder& RecordBuilder::FileName(const FileNameFields& name) {
  Bytes value = FileNameValueBytes(name);
  Bytes attribute = Header(0x30, 0, false, u"");
  PutLe(attribute, 16, value.size(), 4);
  PutLe(attribute, 20, 24, 2);
  attribute.insert(attribute.end(), value.begin(), value.end());
  Add(attribute);
  return *this;
}

RecordBuilder& RecordBuilder::NonResidentData(const Bytes& runList, uint64_t dataSize,
                                              const std::u16string& streamName) {
  Bytes attribute = Header(0x80, 0, true, streamName);
  size_t runListOffset = Aligned8(attribute.size() + 2 * streamName.size());
  // With no clusters the unsigned subtraction wraps to 64 one bits, which is the -1 meant here.
  PutLe(attribute, 24, ClustersOf(runList) - 1, 8);  // highest VCN; -1 for no clusters
  PutLe(attribute, 32, runListOffset, 2);
  // The allocated size is rounded up to clusters of 4096 bytes, whatever cluster size an image
  // uses: 5000 bytes give 8192.
  PutLe(attribute, 40, (dataSize + 4095) / 4096 * 4096, 8);
  PutLe(attribute, 48, dataSize, 8);
  PutLe(attribute, 56, dataSize, 8);
  attribute.resize(runListOffset, 0);
  attribute.insert(attribute.end(), runList.begin(), runList.end());
  // RunListOf leaves out the terminating 0 byte, so it is added here.
  attribute.push_back(0);
  Add(attribute);
  return *this;
}

RecordBuilder& RecordBuilder::ResidentData(const Bytes& value, const std::u16string& streamName) {
  Bytes attribute = Header(0x80, 0, false, streamName);
  // The value starts at the next multiple of 8 after the name: a name of 3 characters ends at 30,
  // so the value starts at 32.
  size_t valueOffset = Aligned8(24 + 2 * streamName.size());
  PutLe(attribute, 16, value.size(), 4);
  PutLe(attribute, 20, valueOffset, 2);
  attribute.resize(valueOffset, 0);
  attribute.insert(attribute.end(), value.begin(), value.end());
  Add(attribute);
  return *this;
}

// The value is a 16-byte root header, a 16-byte node header, the entries in the order given, and
// an end entry. Nothing sorts the entries, so a test that needs collation order must pass them in
// that order.
RecordBuilder& RecordBuilder::IndexRoot(const std::vector<FileNameFields>& entries) {
  Bytes value(32, 0);
  PutLe(value, 0, 0x30, 4);  // indexed attribute: $FILE_NAME
  PutLe(value, 4, 1, 4);     // collation: file name
  PutLe(value, 8, 4096, 4);  // bytes per index block
  PutLe(value, 16, 16, 4);   // first entry, from the node header
  for (const FileNameFields& entry : entries) {
    Bytes key = FileNameValueBytes(entry);
    Bytes indexEntry(16, 0);
    PutLe(indexEntry, 0, 100, 8);  // file reference
    // The entry length includes the padding, the key length below does not. A name of 1 character
    // has a key of 68 bytes, and its entry takes 88 rather than 84.
    PutLe(indexEntry, 8, Aligned8(16 + key.size()), 2);
    PutLe(indexEntry, 10, key.size(), 2);
    indexEntry.insert(indexEntry.end(), key.begin(), key.end());
    indexEntry.resize(Aligned8(indexEntry.size()), 0);
    value.insert(value.end(), indexEntry.begin(), indexEntry.end());
  }
  Bytes last(16, 0);  // the end entry: no key
  PutLe(last, 8, 16, 2);
  PutLe(last, 12, 2, 2);
  value.insert(value.end(), last.begin(), last.end());
  // Sizes count from the node header at 16, so this has to wait until the end entry is in place.
  // With no entries the value has 48 bytes and the node 32.
  PutLe(value, 20, value.size() - 16, 4);  // bytes in use of the node
  PutLe(value, 24, value.size() - 16, 4);
  Bytes attribute = Header(0x90, 0, false, u"$I30");
  PutLe(attribute, 16, value.size(), 4);
  // The 24-byte header and the 8 bytes of the name $I30 put the value at 32.
  PutLe(attribute, 20, 32, 2);
  attribute.resize(32, 0);
  attribute.insert(attribute.end(), value.begin(), value.end());
  Add(attribute);
  return *this;
}

// Adds an unnamed non-resident data attribute, then patches it in place for an extent that may
// start later in the stream.
RecordBuilder& RecordBuilder::DataExtent(uint64_t lowestVcn, const Bytes& runList,
                                         uint64_t dataSize) {
  NonResidentData(runList, dataSize);
  // The attribute just added: its lowest VCN, and the sizes only extent 0
  // holds.
  const size_t at = attributes_.size() - Aligned8(64 + runList.size() + 1);
  // Add has padded the attribute, so its start is found by taking the padded size off the end: a
  // run list of 3 bytes makes 68, padded to 72. This holds only while nothing else has been
  // appended.
  PutLe(attributes_, at + 16, lowestVcn, 8);
  // Replaces the highest VCN that was counted from 0: 5 clusters from VCN 10 end at 14.
  PutLe(attributes_, at + 24, lowestVcn + ClustersOf(runList) - 1, 8);
  if (lowestVcn != 0)
    for (int field : {40, 48, 56}) PutLe(attributes_, at + field, 0, 8);
  return *this;
}

// Each pair is the lowest VCN of a data extent and the number of the record holding it, and yields
// one unnamed 32-byte entry.
RecordBuilder& RecordBuilder::AttributeList(
    const std::vector<std::pair<uint64_t, uint64_t>>& dataExtents) {
  Bytes value;
  for (const auto& [vcn, record] : dataExtents) {
    Bytes entry(32, 0);
    PutLe(entry, 0, 0x80, 4);
    PutLe(entry, 4, 32, 2);
    PutLe(entry, 8, vcn, 8);
    // The record number fills the low 48 bits and the sequence number 1 the top 16, so the record
    // referred to needs sequence 1 to match.
    PutLe(entry, 16, record | (uint64_t{1} << 48), 8);
    value.insert(value.end(), entry.begin(), entry.end());
  }
  Bytes attribute = Header(0x20, 0, false, u"");
  PutLe(attribute, 16, value.size(), 4);
  PutLe(attribute, 20, 24, 2);
  attribute.insert(attribute.end(), value.begin(), value.end());
  Add(attribute);
  return *this;
}

RecordBuilder& RecordBuilder::Sequence(uint16_t sequence) {
  sequence_ = sequence;
  return *this;
}

RecordBuilder& RecordBuilder::BaseReference(uint64_t reference) {
  baseReference_ = reference;
  return *this;
}

// Encodes pairs of first cluster and length. A negative cluster makes a sparse run, which has no
// offset bytes. The runs {200, 300} and {150, 1} become 22 2C 01 C8 00 and 11 01 CE, the second
// offset being -50.
Bytes RunListOf(const std::vector<std::pair<int64_t, uint64_t>>& runs) {
  Bytes list;
  int64_t previous = 0;
  auto widthOf = [](uint64_t value, bool isSigned) {
    int width = 1;
    // Width 8 is taken without a test, since the shifts for it would not fit into 64 bits.
    while (width < 8) {
      const int64_t low = -(int64_t{1} << (8 * width - 1));
      const int64_t high = (int64_t{1} << (8 * width - 1)) - 1;
      const auto v = static_cast<int64_t>(value);
      // Offsets are signed, so 200 needs two bytes where a length of 200 needs one: a single byte
      // C8 would read as -56.
      if (isSigned ? (v >= low && v <= high) : value < (uint64_t{1} << (8 * width))) break;
      ++width;
    }
    return width;
  };
  for (const auto& [lcn, clusters] : runs) {
    const int lengthWidth = widthOf(clusters, false);
    const int64_t delta = lcn - previous;
    const int offsetWidth = lcn < 0 ? 0 : widthOf(static_cast<uint64_t>(delta), true);
    list.push_back(static_cast<uint8_t>(offsetWidth << 4 | lengthWidth));
    for (int i = 0; i < lengthWidth; ++i) list.push_back(static_cast<uint8_t>(clusters >> (8 * i)));
    for (int i = 0; i < offsetWidth; ++i)
      list.push_back(static_cast<uint8_t>(static_cast<uint64_t>(delta) >> (8 * i)));
    // A sparse run leaves the base alone, so the next offset counts from the last run that has a
    // place on disk.
    if (lcn >= 0) previous = lcn;
  }
  return list;
}

// Appends the bytes as they are, without the padding and length that Add supplies, so a test can
// put in a malformed attribute.
RecordBuilder& RecordBuilder::RawAttribute(const Bytes& attribute) {
  attributes_.insert(attributes_.end(), attribute.begin(), attribute.end());
  return *this;
}

Record RecordBuilder::Build() const {
  const Bytes bytes = BuildSized(1024);
  Record record;
  std::copy(bytes.begin(), bytes.end(), record.begin());
  return record;
}

// Assembles the record in a fresh buffer and leaves the builder unchanged, so it can be built
// again. The size should be a multiple of 512.
Bytes RecordBuilder::BuildSized(size_t size) const {
  const size_t sectors = size / 512;
  Bytes bytes(size, 0);
  bytes[0] = 'F', bytes[1] = 'I', bytes[2] = 'L', bytes[3] = 'E';
  PutLe(bytes, 4, UpdateSequenceOffset, 2);
  PutLe(bytes, 6, sectors + 1, 2);  // sequence number and one saved word per sector
  PutLe(bytes, 16, sequence_, 2);
  PutLe(bytes, 18, 1, 2);
  PutLe(bytes, 22, flags_, 2);
  PutLe(bytes, 28, size, 4);
  PutLe(bytes, 32, baseReference_, 8);
  PutLe(bytes, 44, recordNumber_, 4);
  // Attributes start after the update sequence array: with 1024 bytes it holds 3 words from 48 to
  // 54, so they start at 56.
  const size_t first = Aligned8(UpdateSequenceOffset + 2 + 2 * sectors);
  PutLe(bytes, 20, first, 2);
  size_t end = first + attributes_.size();
  EXPECT_LE(end + 8, size) << "attributes do not fit into the record";
  std::copy(attributes_.begin(), attributes_.end(), bytes.begin() + first);
  PutLe(bytes, end, 0xFFFFFFFF, 4);
  // The bytes in use include the end marker and the 4 bytes after it.
  PutLe(bytes, 24, end + 8, 4);
  // Update sequence: the real last words of both sectors go into the array.
  PutLe(bytes, UpdateSequenceOffset, TestUpdateSequenceNumber, 2);
  // This must come last, because a later write to the end of a sector would destroy the sequence
  // number there. Each word is saved before it is overwritten: for sector 1, bytes 1022 and 1023
  // go to 52 and 53.
  for (size_t sector = 0; sector < sectors; ++sector) {
    size_t last = 510 + 512 * sector;
    bytes[UpdateSequenceOffset + 2 + 2 * sector] = bytes[last];
    bytes[UpdateSequenceOffset + 3 + 2 * sector] = bytes[last + 1];
    PutLe(bytes, last, TestUpdateSequenceNumber, 2);
  }
  return bytes;
}

ImageBuilder::ImageBuilder(uint16_t bytesPerSector, uint8_t sectorsPerCluster, uint64_t mftCluster,
                           uint64_t mirrorCluster)
    : bytes_(512, 0),
      mftOffset_(uint64_t{bytesPerSector} * sectorsPerCluster * mftCluster),
      bytesPerSector_(bytesPerSector) {
  const char oem[] = "NTFS    ";
  std::copy(oem, oem + 8, bytes_.begin() + 3);
  PutLe(bytes_, 11, bytesPerSector, 2);
  bytes_[13] = sectorsPerCluster;
  PutLe(bytes_, 48, mftCluster, 8);
  PutLe(bytes_, 56, mirrorCluster, 8);
  // As a signed byte this is -10, and a negative value gives the record size as a power of two.
  bytes_[64] = 0xF6;  // records of 2^10 bytes
  bytes_[510] = 0x55;
  bytes_[511] = 0xAA;
}

// Fills any gap before the offset with zeros. Blocks that overlap overwrite each other, so the
// last call wins, and one at offset 0 replaces the boot sector.
ImageBuilder& ImageBuilder::Place(uint64_t offset, const uint8_t* data, size_t size) {
  if (bytes_.size() < offset + size) bytes_.resize(offset + size, 0);
  std::copy(data, data + size, bytes_.begin() + offset);
  return *this;
}

// Cuts the image or extends it with zeros. A later Place beyond the end makes it grow again.
ImageBuilder& ImageBuilder::Resize(uint64_t size) {
  bytes_.resize(size, 0);
  return *this;
}

ImageBuilder& ImageBuilder::TotalSectors(uint64_t sectors) {
  totalSectors_ = sectors;
  return *this;
}

std::string TestTempPath(const std::string& fileName) {
  // Each test runs as a process of its own, in parallel with the others, and
  // other runs of the same tests (other trees on the machine) may be at the
  // same test at the same time: the name differs between processes too.
  static const std::string run =
      std::to_string(std::random_device{}()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".";
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string prefix =
      test == nullptr ? "" : std::string(test->test_suite_name()) + "." + test->name() + ".";
  return testing::TempDir() + "torvellin-engine." + run + prefix + fileName;
}

namespace {
// Filled by Write and emptied by RemoveWrittenImages.
std::vector<std::string> WrittenImages;
}

void RemoveWrittenImages() {
  for (const std::string& path : WrittenImages) std::remove(path.c_str());
  WrittenImages.clear();
}

std::string ImageBuilder::Write(const std::string& fileName) const {
  std::string path = TestTempPath(fileName);
  // Noted before the file is opened, so that a file left half written is removed too.
  WrittenImages.push_back(path);
  FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return path;
  // The sector count goes into a copy, which keeps Write const and lets the builder go on changing
  // afterwards.
  Bytes bytes = bytes_;
  // SectorsOfImage stands for a count taken from the image size: 1 MiB with 512-byte sectors gives
  // 2048. A sector size of 0, which a test may set, must not reach the division.
  const uint64_t sectors = totalSectors_ != SectorsOfImage || bytesPerSector_ == 0
                               ? totalSectors_
                               : bytes.size() / bytesPerSector_;
  PutLe(bytes, 40, sectors, 8);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return path;
}
