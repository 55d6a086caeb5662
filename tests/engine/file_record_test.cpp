/*
 * Builds NTFS file records in memory with RecordBuilder and checks what the decoder makes of them.
 * Many tests go through Decode, which repairs and decodes a private copy and hands back the
 * catalogue entry; others call the lower steps directly to see the repaired bytes, the sound
 * length or the summary. Order matters for those: ApplyRecordFixups runs on a record before
 * HoldsFragmentedData, ForEachAttribute or DecodeSoundRecord reads it, while DecodeFileRecord does
 * its own repair. Many tests are tables of cases, with one intact record beside variants that each
 * break a single rule. The tests share no mutable state, only the constant run list and the helper
 * functions.
 */
#include "file_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_decode.h"
#include "mft_record.h"
#include "record_builder.h"
#include "scan_record.h"

namespace {

// Each triple is one run: a header whose low digit counts the length bytes and whose high digit
// counts the offset bytes, then those bytes. The offsets are distances from the run before, so the
// runs are 4 clusters at 64, 2 at 64 + 16 = 80 and 1 at 80 + 8 = 88. Tests expect the entry to
// keep the distances, not the sums.
const Bytes ThreeRuns{0x11, 0x04, 0x40, 0x11, 0x02, 0x10, 0x11, 0x01, 0x08};

// A decoded record, used through its catalogue entry. DecodedRecord is large;
// the tests keep theirs on the heap.
class Decoded {
 public:
  Decoded() : record_(std::make_unique<DecodedRecord>()) {}
  const EntryDraft* operator->() const { return &record_->entry; }
  const EntryDraft& operator*() const { return record_->entry; }
  DecodedRecord& record() { return *record_; }

 private:
  // Moving a Decoded moves only this pointer. The DecodedRecord stays at its address, so pointers
  // into it remain valid when Decode returns its result. A moved-from Decoded holds null and must
  // not be used.
  std::unique_ptr<DecodedRecord> record_;
};

// Takes the record by value on purpose: decoding repairs sector ends in place, and the caller's
// record must stay as built for the next use. The copy is gone when this returns, so whatever a
// test reads through the entry, such as resident data or name times, has to live in the
// DecodedRecord. Tests that check the repaired bytes call DecodeFileRecord themselves.
Decoded Decode(Record record) {
  Decoded decoded;
  DecodeFileRecord(record.data(), decoded.record());
  return decoded;
}

// Reads only the first subEntryCount slots and keeps their order, so comparing the result also
// checks the order of the names and that there are no extra ones.
std::vector<std::string> NamesOf(const EntryDraft& entry) {
  std::vector<std::string> names;
  for (int i = 0; i < entry.subEntryCount; ++i) names.push_back(Utf8Of(entry.subEntries[i].name));
  return names;
}

using Names = std::vector<std::string>;

TEST(FileRecordTest, MakesOneSubEntryPerUsableName) {
  struct Case {
    const char* what;
    Record record;
    Names names;
  };
  // Name space 2 is the short DOS alias. It makes no sub-entry, or a file with a long and a short
  // name would be listed twice; 0 (POSIX) and 3 (one name serving as both) do make one.
  FileNameFields dos = NameOf("REPORT~1.DOC");
  dos.nameSpace = 2;
  FileNameFields posix = NameOf("posix name");
  posix.nameSpace = 0;
  FileNameFields both = NameOf("BOTH.TXT");
  both.nameSpace = 3;
  // The builder takes the record number and then the header flags: bit 1 is set for a record in
  // use and bit 2 for a directory, so 0 is a deleted file.
  const Case cases[] = {
      {"DOS and Win32 names",
       RecordBuilder(40, 0)
           .StandardInformation()
           .FileName(dos)
           .FileName(NameOf("report.doc"))
           .Build(),
       {"report.doc"}},
      {"POSIX and Win32+DOS names count",
       RecordBuilder(40, 0).FileName(posix).FileName(both).Build(),
       {"posix name", "BOTH.TXT"}},
      {"four names give four sub-entries",
       RecordBuilder(40, 0)
           .FileName(NameOf("a"))
           .FileName(NameOf("b"))
           .FileName(NameOf("c"))
           .FileName(NameOf("d"))
           .Build(),
       {"a", "b", "c", "d"}},
      {"only a DOS name", RecordBuilder(40, 0).FileName(dos).Build(), {}},
      {"no attributes", RecordBuilder(40, 0).Build(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The temporary Decoded lives to the end of the full expression, and NamesOf returns copies,
    // so nothing dangles here.
    EXPECT_EQ(NamesOf(*Decode(c.record)), c.names);
  }
}

TEST(FileRecordTest, TakesTheFieldsOfTheName) {
  FileNameFields name = NameOf("notes.txt", 1234, 777);
  name.creationTime = 0x01D0000000000001;
  name.modificationTime = 0x01D0000000000002;
  name.accessTime = 0x01D0000000000003;
  auto entry = Decode(RecordBuilder(99, 0).StandardInformation().FileName(name).Build());
  ASSERT_EQ(entry->subEntryCount, 1);
  // A reference into the heap record that entry owns; it stays good for the checks further down
  // because entry lives to the end of the test.
  const NameDraft& sub = entry->subEntries[0];
  EXPECT_EQ(Utf8Of(sub.Extension()), "txt");
  EXPECT_EQ(sub.parentRecord, 1234u);
  EXPECT_EQ(sub.ownRecord, 99u);
  EXPECT_EQ(sub.dataSize, 777u);
  // The times are kept beside the entry, in an array with the same index as the sub-entries:
  // times[0] belongs to subEntries[0].
  const NameTimes& times = entry.record().times[0];
  EXPECT_EQ(times.creationTime, name.creationTime);
  EXPECT_EQ(times.modificationTime, name.modificationTime);
  EXPECT_EQ(times.accessTime, name.accessTime);
  EXPECT_EQ(entry->hasStandardTimes, 1);
  // Without a $STANDARD_INFORMATION the entry's times are its names'.
  auto bare = Decode(RecordBuilder(99, 0).FileName(name).Build());
  ASSERT_EQ(bare->hasStandardTimes, 0);
  ASSERT_NE(bare->nameTimes, nullptr);
  EXPECT_EQ(bare->nameTimes[0].creationTime, name.creationTime);
  EXPECT_EQ(bare->nameTimes[0].modificationTime, name.modificationTime);
  EXPECT_EQ(bare->nameTimes[0].accessTime, name.accessTime);
  EXPECT_EQ(sub.isDirectory, 0);
  EXPECT_EQ(sub.runCount, 0);
  EXPECT_EQ(entry->isResident, 0);

  struct DirectoryCase {
    uint32_t attributes;
    uint8_t isDirectory;
  };
  // Either bit alone marks a directory: 0x10, the ordinary attribute, or 0x10000000, the flag NTFS
  // sets in a $FILE_NAME. The values 0x20 and 0x06 have neither bit and must give 0.
  for (DirectoryCase c : {DirectoryCase{0x10000000, 1}, {0x10, 1}, {0x20, 0}, {0x06, 0}}) {
    FileNameFields fields = NameOf("x");
    fields.attributes = c.attributes;
    EXPECT_EQ(Decode(RecordBuilder(7, 0).FileName(fields).Build())->subEntries[0].isDirectory,
              c.isDirectory)
        << std::hex << c.attributes;
  }
}

// Names are kept as the volume holds them, on every platform: the units of
// capitals whose low byte is a control character, of names whose low bytes
// would clash, surrogate pairs and unpaired surrogates alike. The extension
// is taken from the true name.
TEST(FileRecordTest, KeepsNamesAsTheirUnitsAndFindsExtensions) {
  struct Case {
    std::u16string name;
    std::u16string kept;
    std::u16string extension;
  };
  // The two lengths on either side of the limit: an extension of 62 units is reported, one of 63
  // counts as no extension, though the name itself is kept whole in both cases.
  const std::u16string ext62(62, u'e');
  const std::u16string ext63(63, u'e');
  // The length of a name is stored in one byte, so 255 units is the longest a record can state.
  const std::u16string longest(255, u'\u042F');
  const std::u16string lone = std::u16string(u"lone") + char16_t(0xD800) + u".doc";
  // The extension is what follows the last dot, so "report.final.docx" gives "docx" and ".profile"
  // gives "profile"; a dot at the end gives none. A zero unit ends the name first: in "cut", zero,
  // "off.txt" the dot lies behind the cut, so there is no extension, while "ab.cdef", zero, "g"
  // still has "cdef".
  const Case cases[] = {
      {u"report.final.docx", u"report.final.docx", u"docx"},
      {u"README", u"README", u""},
      {u"ends.", u"ends.", u""},
      {u".profile", u".profile", u"profile"},
      {u"a." + ext62, u"a." + ext62, ext62},
      {u"a." + ext63, u"a." + ext63, u""},
      {u"\u041E\u0442\u0447\u0451\u0442 (38) \u0421\u0422\u0410\u0420\u042B\u0419.txt",
       u"\u041E\u0442\u0447\u0451\u0442 (38) \u0421\u0422\u0410\u0420\u042B\u0419.txt", u"txt"},
      {u"\u62A5\u544A\u4E00.txt", u"\u62A5\u544A\u4E00.txt", u"txt"},
      {u"ab\u4E00cd.\u6587\u6863", u"ab\u4E00cd.\u6587\u6863", u"\u6587\u6863"},
      {u"x\U0001F600.png", u"x\U0001F600.png", u"png"},
      {lone, lone, u"doc"},
      {std::u16string(u"cut") + char16_t(0) + u"off.txt", u"cut", u""},
      {std::u16string(u"abcd") + char16_t(0) + u"e.txt", u"abcd", u""},
      {std::u16string(u"ab.cdef") + char16_t(0) + u"g", u"ab.cdef", u"cdef"},
      {std::u16string(u"abcdefgh.") + char16_t(0), u"abcdefgh.", u""},
      {u"a.bc", u"a.bc", u"bc"},
      {u"a.bcd", u"a.bcd", u"bcd"},
      {u"abcdefg.", u"abcdefg.", u""},
      {u"abcdefg.h", u"abcdefg.h", u"h"},
      {u"caf\u00E9.txt", u"caf\u00E9.txt", u"txt"},
      {longest, longest, u""},
  };
  for (const Case& c : cases) {
    FileNameFields fields;
    fields.name = c.name;
    auto entry = Decode(RecordBuilder(7, 0).FileName(fields).Build());
    ASSERT_EQ(entry->subEntryCount, 1);
    const NameDraft& sub = entry->subEntries[0];
    // Compares UTF-16 units, not converted text, since an unpaired surrogate has no proper UTF-8
    // form. Utf8Of only labels a failure.
    EXPECT_EQ(NameString(sub.name), c.kept) << Utf8Of(c.name);
    EXPECT_EQ(NameString(sub.Extension()), c.extension) << Utf8Of(c.name);
  }
}

TEST(FileRecordTest, GivesTheDataToTheLastNameBeforeIt) {
  // Two hard links: only the second holds the runs; the data attribute's size
  // replaces the second name's (often stale) size, the first keeps its own.
  auto links = Decode(RecordBuilder(50, 0)
                          .StandardInformation()
                          .FileName(NameOf("one.bin", 5, 111))
                          .FileName(NameOf("two.bin", 5, 222))
                          .NonResidentData(ThreeRuns, 20000)
                          .Build());
  ASSERT_EQ(links->subEntryCount, 2);
  EXPECT_EQ(links->subEntries[0].runCount, 0);
  EXPECT_EQ(links->subEntries[0].dataSize, 111u);
  EXPECT_EQ(links->subEntries[1].runCount, 3);
  // Offsets stay relative: the third run is stored as 8, its distance from the second, and not as
  // cluster 88.
  EXPECT_EQ(links->subEntries[1].runs[0].offset, 0x40);
  EXPECT_EQ(links->subEntries[1].runs[0].length, 4u);
  EXPECT_EQ(links->subEntries[1].runs[2].offset, 8);
  EXPECT_EQ(links->subEntries[1].dataSize, 20000u);

  struct SizeCase {
    uint64_t nameSize;
    uint64_t dataSize;
  };
  // The size from the data attribute wins whether it is larger or smaller than the name's. In the
  // last case a stated 0 replaces 9000, so zero is a real size here and not a sign that none is
  // known.
  for (SizeCase c : {SizeCase{0, 5000}, {123, 5000}, {9000, 0}}) {
    auto entry = Decode(RecordBuilder(51, 0)
                            .FileName(NameOf("stale.bin", 5, c.nameSize))
                            .NonResidentData({0x11, 0x02, 0x30}, c.dataSize)
                            .Build());
    EXPECT_EQ(entry->subEntries[0].dataSize, c.dataSize) << c.nameSize;
  }
}

TEST(FileRecordTest, TakesTheSizeFromTheExtentAtVcnZeroAndAppendsLaterExtents) {
  // Extents of one unnamed $DATA in the base record: VCN 0 holds two runs
  // (clusters 100 and 90), VCN 5 one more (cluster 300); a later extent
  // states no size.
  auto entry = Decode(RecordBuilder(7, 0)
                          .FileName(NameOf("split.bin", 5, 0))
                          .DataExtent(0, RunListOf({{100, 3}, {90, 2}}), 12000)
                          .DataExtent(5, RunListOf({{300, 4}}), 0)
                          .Build());
  ASSERT_EQ(entry->subEntryCount, 1);
  const NameDraft& sub = entry->subEntries[0];
  EXPECT_EQ(sub.dataSize, 12000u);
  ASSERT_EQ(sub.runCount, 3);
  EXPECT_EQ(sub.runs[0].offset, 100);
  EXPECT_EQ(sub.runs[1].offset, -10);
  EXPECT_EQ(sub.runs[2].offset, 210);  // from cluster 90 to 300
  EXPECT_EQ(sub.runs[2].length, 4u);
}

TEST(FileRecordTest, KeepsResidentData) {
  auto entry = Decode(RecordBuilder(60, 0)
                          .FileName(NameOf("hello.txt", 5, 0))
                          .ResidentData({'h', 'e', 'l', 'l', 'o'})
                          .Build());
  ASSERT_EQ(entry->subEntryCount, 1);
  EXPECT_EQ(entry->isResident, 1);
  EXPECT_EQ(entry->subEntries[0].dataSize, 5u);
  EXPECT_EQ(std::memcmp(entry->residentData, "hello", 5), 0);
  // The byte behind the five of "hello" has to read as zero, so nothing else shows up directly
  // after the content.
  EXPECT_EQ(entry->residentData[5], 0);
}

// A record whose bytes in use are its size: resident data just large enough
// that the end marker lands in its last 8 bytes.
Bytes FullRecord(size_t size, const std::string& name, Bytes& data) {
  for (size_t length = 0; length < size; ++length) {
    data.assign(length, 0);
    // A repeating alphabet, not one constant byte, so that data copied from a shifted position
    // would not compare equal.
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>('a' + i % 26);
    const RecordBuilder builder = std::move(
        RecordBuilder(70, 0).StandardInformation().FileName(NameOf(name)).ResidentData(data));
    // Bytes in use, at offset 24, grow by 8 with every 8 bytes of data.
    const Bytes built = builder.BuildSized(size);
    // Reads the little-endian field by hand; 1024 is stored as 00 04 00 00. The top byte is
    // widened to unsigned before the shift so that it cannot run into the sign bit of an int.
    const uint32_t inUse = built[24] | built[25] << 8 | built[26] << 16 | uint32_t{built[27]} << 24;
    if (inUse == size) return built;
  }
  // ASSERT macros need a function that returns void, so the failure is only recorded here. The
  // empty result then stops the caller at its check of the record's size.
  ADD_FAILURE() << "no resident size fills a record of " << size;
  return {};
}

TEST(FileRecordTest, DecodesFullRecords) {
  for (uint32_t size : {1024u, 4096u}) {
    SCOPED_TRACE(size);
    Bytes data;
    Bytes record = FullRecord(size, "full.txt", data);
    ASSERT_EQ(record.size(), size);
    // The end marker sits in the last 8 bytes (after the fix-up is undone
    // in the copy decoded here).
    Decoded decoded;
    // Repairs the record in place and returns how many bytes from the start are sound; anything
    // below size would mean that a stride's end did not match.
    const uint32_t sound = ApplyRecordFixups(record.data(), size);
    ASSERT_EQ(sound, size);
    EXPECT_EQ(record[size - 8], 0xFF);
    // The record is already repaired, so the call goes to the decoder that expects sound bytes. It
    // also takes the size, which the 4096-byte round needs.
    DecodeSoundRecord(record.data(), sound, size, 70, decoded.record());
    ASSERT_EQ(NamesOf(*decoded), Names{"full.txt"});
    EXPECT_EQ(decoded->isResident, 1);
    // Has to stop the test on a mismatch, because the next line reads data.size() bytes from
    // residentData.
    ASSERT_EQ(decoded->residentSize, data.size());
    EXPECT_EQ(Bytes(decoded->residentData, decoded->residentData + data.size()), data);
    EXPECT_EQ(decoded->subEntries[0].dataSize, data.size());
  }
}

TEST(FileRecordTest, PassesOverNamedStreams) {
  // The named streams come after the unnamed data, so a decoder that ignored stream names would
  // overwrite what it had: isResident would become 1 through the 6-byte stream, and the size would
  // end as 99 in place of 30000.
  auto entry = Decode(RecordBuilder(61, 0)
                          .FileName(NameOf("download.zip", 5, 0))
                          .NonResidentData(ThreeRuns, 30000)
                          .ResidentData({'[', 'Z', 'o', 'n', 'e', ']'}, u"Zone.Identifier")
                          .NonResidentData({0x11, 0x01, 0x7F}, 99, u"extra")
                          .Build());
  const NameDraft& sub = entry->subEntries[0];
  EXPECT_EQ(entry->isResident, 0);
  EXPECT_EQ(sub.runCount, 3);
  EXPECT_EQ(sub.dataSize, 30000u);

  auto onlyNamed = Decode(RecordBuilder(62, 0)
                              .FileName(NameOf("dir", 5, 0))
                              .ResidentData({1, 2, 3}, u"stream")
                              .Build());
  EXPECT_EQ(onlyNamed->isResident, 0);
  // The three bytes of the named stream are not counted, so the size stays the 0 given in the
  // name.
  EXPECT_EQ(onlyNamed->subEntries[0].dataSize, 0u);
}

TEST(FileRecordTest, TakesTheNamesOfAnIndexRoot) {
  auto entry = Decode(RecordBuilder(300, 3)
                          .StandardInformation()
                          .FileName(DirectoryNameOf("Projects", 89))
                          .IndexRoot({DirectoryNameOf("Reports", 300), DirectoryNameOf("Old", 300),
                                      DirectoryNameOf("Fourth", 300)})
                          .Build());
  // The record's own $FILE_NAME comes first and the names in the index root follow in their stored
  // order.
  EXPECT_EQ(NamesOf(*entry), (Names{"Projects", "Reports", "Old", "Fourth"}));
  for (int i = 0; i < entry->subEntryCount; ++i) {
    // Every sub-entry carries the number of the record it was read from, 300, including those from
    // the index root. The parent record, in contrast, comes from each name's own value.
    EXPECT_EQ(entry->subEntries[i].ownRecord, 300u);
    EXPECT_EQ(entry->subEntries[i].isDirectory, 1);
  }
  EXPECT_EQ(entry->subEntries[1].parentRecord, 300u);
}

TEST(FileRecordTest, RepairsOnlyTheFirstSector) {
  // DecodeFileRecord is called directly in this test because the repair has to be observed in the
  // record itself, which Decode would do on a copy.
  Record record = RecordBuilder(70, 0).FileName(NameOf("a.txt")).Build();
  // Saved words 0xAABB (first sector) and 0xCCDD (second).
  record[50] = 0xBB, record[51] = 0xAA, record[52] = 0xDD, record[53] = 0xCC;
  Decoded entry;
  DecodeFileRecord(record.data(), entry.record());
  // The saved word replaces the first sector's last two bytes, low byte first. The second sector's
  // end still shows the sequence number, 0x85 0x01, so 0xCCDD was never written back.
  EXPECT_EQ(record[510], 0xBB);
  EXPECT_EQ(record[511], 0xAA);
  EXPECT_EQ(record[1022], 0x85);
  EXPECT_EQ(record[1023], 0x01);

  // The two bytes are tested one by one.
  Record half = RecordBuilder(70, 0).Build();
  half[50] = 0xBB, half[51] = 0xAA;
  // Only byte 510 matches the sequence number's low byte; 0x77 differs from the expected 0x01. So
  // 510 is replaced by 0xBB while 511 keeps its value.
  half[510] = 0x85, half[511] = 0x77;
  DecodeFileRecord(half.data(), entry.record());
  EXPECT_EQ(half[510], 0xBB);
  EXPECT_EQ(half[511], 0x77);
}

TEST(FileRecordTest, FixUpMakesANameAcrossTheSectorEndReadable) {
  // Pad so that the name's characters straddle byte 510.
  Bytes filler(24 + 368, 0);
  PutLe(filler, 0, 0x10, 4);  // a $STANDARD_INFORMATION, which comes before names
  PutLe(filler, 4, filler.size(), 4);
  PutLe(filler, 16, 368, 4);
  PutLe(filler, 20, 24, 2);
  Record record =
      RecordBuilder(71, 0).RawAttribute(filler).FileName(NameOf("across-the-end.txt")).Build();
  // As built, the sector's end holds the sequence number in place of the attribute's own byte, so
  // the test really depends on the repair.
  EXPECT_EQ(record[510], 0x85);
  EXPECT_EQ(Utf8Of(Decode(record)->subEntries[0].name), "across-the-end.txt");
}

// A record's update-sequence words: the sequence number at 48, the saved
// word of each stride after it, and the stride's last two bytes.
void BreakStrideEnd(Record& record, size_t stride) { record[510 + 512 * stride] ^= 0x55; }

TEST(FileRecordTest, RepairsTheStridesThatHoldTheNeededBytes) {
  struct Case {
    const char* what;
    uint32_t needed;
    int brokenStride;   // -1: none
    // One field serves two kinds of damage, told apart by sign. The value -1020 writes 1020, or
    // 0x03FC, as the array's offset, stored as FC 03.
    int countOrOffset;  // 0: as built; > 0: update-sequence count; < 0: -(array offset)
    uint32_t sound;
    bool secondRepaired;
  };
  // The bytes needed are rounded up to whole strides of 512, with at least one and at most the
  // whole record: 0 gives 512, 513 gives 1024 and 5000 gives 1024. The result stops before the
  // first broken stride that was needed. The array itself is checked first and for the full
  // record: 1024 bytes take 1 + 2 = 3 words, so a count of 2 gives 0 even when 100 bytes would do,
  // and an array at 1020 would end at 1026.
  const Case cases[] = {
      {"no bytes: the first stride still", 0, -1, 0, 512, false},
      {"inside the first", 300, -1, 0, 512, false},
      {"to the first's end", 512, -1, 0, 512, false},
      {"one byte into the second", 513, -1, 0, 1024, true},
      {"past the record", 5000, -1, 0, 1024, true},
      {"the second broken, not needed", 400, 1, 0, 512, false},
      {"the second broken and needed", 1024, 1, 0, 512, false},
      {"the first broken", 100, 0, 0, 0, false},
      {"too few words for the record, whatever is needed", 100, -1, 2, 0, false},
      {"the array past the record's end", 100, -1, -1020, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record = RecordBuilder(40, 1).FileName(NameOf("a.txt")).Build();
    if (c.brokenStride >= 0) BreakStrideEnd(record, static_cast<size_t>(c.brokenStride));
    if (c.countOrOffset > 0) record[6] = static_cast<uint8_t>(c.countOrOffset), record[7] = 0;
    if (c.countOrOffset < 0)
      record[4] = static_cast<uint8_t>(-c.countOrOffset & 0xFF),
      record[5] = static_cast<uint8_t>(-c.countOrOffset >> 8);
    // Copied after the damage is done, so any difference found below was written by the repair and
    // not by the set-up.
    const Record before = record;
    EXPECT_EQ(ApplyRecordFixupsUpTo(record.data(), 1024, c.needed), c.sound);
    EXPECT_EQ(record[1022] != before[1022] || record[1023] != before[1023], c.secondRepaired);
  }
}

// A file in use is repaired only over the strides its walk reads; what the
// scan makes of it is what a repair of the whole record gives.
TEST(FileRecordTest, JudgesAFileInUseWithinTheStridesItsWalkReads) {
  // A $STANDARD_INFORMATION that pushes the name and the data past byte 512.
  Bytes filler(24 + 368, 0);
  PutLe(filler, 0, 0x10, 4);
  PutLe(filler, 4, filler.size(), 4);
  PutLe(filler, 16, 368, 4);
  PutLe(filler, 20, 24, 2);
  const Record near = RecordBuilder(90, 1)
                          .StandardInformation()
                          .FileName(NameOf("near.txt"))
                          .NonResidentData(ThreeRuns, 100000)
                          .Build();
  // The filler takes 392 bytes from 56, so the name's attribute starts at 448 and the run list
  // behind it lies in the second stride. Whether the file is seen as fragmented then depends on
  // that stride being sound.
  const Record far = RecordBuilder(91, 1)
                         .RawAttribute(filler)
                         .FileName(NameOf("far.txt"))
                         .NonResidentData(ThreeRuns, 100000)
                         .Build();
  const Record deleted = RecordBuilder(92, 0).FileName(NameOf("gone.txt")).Build();
  struct Case {
    const char* what;
    Record record;
    int brokenStride;
    RecordOutcome::Kind kind;
    bool fragmented;
    uint32_t sound;  // checked for deleted files, which are decoded whole
  };
  // A broken second stride does not make a file in use unsound: it stays FileInUse, and only runs
  // that lie in that stride go unseen. A broken first stride leaves nothing to judge, hence
  // Unsound. A deleted file is kept with what is sound, 512 of its 1024 bytes, and its name is
  // still found there.
  const Case cases[] = {
      {"runs in the first stride", near, -1, RecordOutcome::FileInUse, true, 0},
      {"runs in the first stride, the second broken", near, 1, RecordOutcome::FileInUse, true, 0},
      {"runs in the second stride", far, -1, RecordOutcome::FileInUse, true, 0},
      {"runs in the broken second stride", far, 1, RecordOutcome::FileInUse, false, 0},
      {"the first stride broken", near, 0, RecordOutcome::Unsound, false, 0},
      {"a deleted file", deleted, -1, RecordOutcome::DeletedFile, false, 1024},
      {"a deleted file, the second stride broken", deleted, 1, RecordOutcome::DeletedFile, false,
       512},
  };
  // One scratch record serves all the cases, so each call has to leave nothing behind that the
  // next could mistake for its own result.
  Decoded scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record = c.record;
    if (c.brokenStride >= 0) BreakStrideEnd(record, static_cast<size_t>(c.brokenStride));
    const RecordOutcome outcome =
        PrepareScanRecord(record.data(), 1024, 7, false, scratch.record());
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.fragmented, c.fragmented);
    if (c.kind == RecordOutcome::DeletedFile) {
      EXPECT_EQ(outcome.sound, c.sound);
      ASSERT_NE(outcome.entry, nullptr);
      EXPECT_EQ(NamesOf(*outcome.entry), Names{"gone.txt"});
    }
  }
}

TEST(FileRecordTest, GivesAnEmptyEntryForOtherBlocks) {
  // Fills the entry with a name and data first, so that the checks below show the second decoding
  // clearing it; a fresh entry would be empty anyway.
  Record dirty = RecordBuilder(80, 0).FileName(NameOf("x.txt")).ResidentData({1, 2, 3}).Build();
  Decoded entry;
  DecodeFileRecord(dirty.data(), entry.record());
  ASSERT_EQ(entry->subEntryCount, 1);

  Record index{};
  std::memcpy(index.data(), "INDX", 4);
  // Byte 22 is where a file record keeps its flags. The summary reads them whatever the signature
  // says, which is why it reports 2 for this block although decoding it yields nothing.
  index[22] = 0x02;
  index[510] = 0x85;
  Record before = index;
  DecodeFileRecord(index.data(), entry.record());
  EXPECT_EQ(entry->subEntryCount, 0);
  EXPECT_EQ(entry->isResident, 0);
  EXPECT_EQ(entry->residentSize, 0u);
  // A block without the file record signature is not written to, its sector end included.
  EXPECT_EQ(index, before);
  EXPECT_EQ(SummarizeFileRecord(index.data()).flags, 2);
}

TEST(FileRecordTest, ANameValueOutsideItsAttributeIsNoName) {
  // A $STANDARD_INFORMATION at 56 whose bytes at 144 hold a name value, then
  // a $FILE_NAME at 256 whose value lies outside it: no name is read, from
  // there or from any made-up place, and the walk ends there.
  Bytes filler(200, 0);
  // The filler is 200 bytes long, so the name's attribute behind it starts at 56 + 200 = 256, the
  // base for the fields changed below.
  PutLe(filler, 0, 0x10, 4);
  PutLe(filler, 4, filler.size(), 4);
  PutLe(filler, 16, filler.size() - 24, 4);
  PutLe(filler, 20, 24, 2);
  Bytes elsewhere = FileNameValueBytes(NameOf("elsewhere.txt", 77));
  // Positions in the filler count from the attribute's start at 56, so record offset 144 is filler
  // offset 88. The value has 66 fixed bytes and 13 units of 2, 92 in all, and ends at 180, inside
  // the 200.
  std::copy(elsewhere.begin(), elsewhere.end(), filler.begin() + (144 - 56));
  const Record built = RecordBuilder(72, 0)
                           .RawAttribute(filler)
                           .FileName(NameOf("own.txt"))
                           .ResidentData({1, 2, 3})
                           .Build();
  // The unchanged record does yield its name, so a count of 0 in the loop comes from the one field
  // that was altered.
  ASSERT_EQ(Decode(built)->subEntryCount, 1);
  // Offset 20 holds the value's offset, 16 its length.
  for (const auto& [field, value] :
       std::vector<std::pair<int, uint16_t>>{{20, 0xFED4}, {20, 0x7FFF}, {20, 200}, {16, 0xFFFF}}) {
    SCOPED_TRACE(std::to_string(field) + ": " + std::to_string(value));
    Record record = built;
    record[256 + field] = static_cast<uint8_t>(value & 0xFF);
    record[256 + field + 1] = static_cast<uint8_t>(value >> 8);
    auto entry = Decode(record);
    EXPECT_EQ(entry->subEntryCount, 0);
    EXPECT_EQ(entry->isResident, 0);  // the $DATA after it is not reached
    // What was read before the bad attribute is kept; the walk stops there but does not discard
    // the entry.
    EXPECT_EQ(entry->hasStandardTimes, 1);
  }
}

// Writes four bytes, low byte first, as NTFS stores its numbers: 1000 becomes E8 03 00 00. There
// is no range check, so pos + 3 must lie inside the record.
void SetU32(Record& record, size_t pos, uint32_t value) {
  for (int i = 0; i < 4; ++i) record[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(FileRecordTest, WalksOnlyInsideTheRecord) {
  const Record named = RecordBuilder(82, 0).FileName(NameOf("y.txt")).Build();
  struct Case {
    const char* what;
    size_t pos;
    uint32_t value;
    int subEntries;
  };
  // The first attribute is at 56, its length at 60, bytes in use at 24.
  const Case cases[] = {
      {"unchanged", 0, 0, 1},
      {"bytes in use 1024: a full record", 24, 1024, 1},
      {"bytes in use past the record", 24, 1025, 0},
      {"bytes in use below the first attribute", 24, 56, 0},
      {"attribute of length 0", 60, 0, 0},
      {"attribute past the record", 60, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record = named;
    if (c.pos != 0) SetU32(record, c.pos, c.value);
    EXPECT_EQ(Decode(record)->subEntryCount, c.subEntries);
  }
}

TEST(FileRecordTest, FindsFragmentedDataBehindNamesOfAnyLength) {
  struct Case {
    const char* what;
    Record record;
    bool fragmented;
  };
  const Bytes oneRun{0x11, 0x04, 0x40};
  // More than one run counts as fragmented, and so does a single run in an extent that starts at
  // VCN 4, since the clusters before it must be described elsewhere. In the cut-off list the
  // header 0x41 announces one length byte and four offset bytes but only the length follows, which
  // leaves one usable run.
  const Case cases[] = {
      {"three runs behind a 9-character name",
       RecordBuilder(90, 1)
           .StandardInformation()
           .FileName(NameOf("9chars.xy"))
           .NonResidentData(ThreeRuns, 100000)
           .Build(),
       true},
      {"one run", RecordBuilder(90, 1).FileName(NameOf("a")).NonResidentData(oneRun, 4096).Build(),
       false},
      {"a later extent", RecordBuilder(90, 1).DataExtent(4, oneRun, 0).Build(), true},
      {"resident data", RecordBuilder(90, 1).FileName(NameOf("a")).ResidentData({1}).Build(),
       false},
      {"runs of a named stream only",
       RecordBuilder(90, 1).FileName(NameOf("a")).NonResidentData(ThreeRuns, 9, u"Zone").Build(),
       false},
      // The second run's fields cross the attribute's end: no run of it.
      {"a second run cut off",
       RecordBuilder(90, 1)
           .FileName(NameOf("a"))
           .NonResidentData({0x11, 0x04, 0x40, 0x41, 0x01}, 4096)
           .Build(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record = c.record;
    // HoldsFragmentedData reads the bytes as they are, so the sector ends have to be put back
    // first.
    ASSERT_EQ(ApplyRecordFixups(record.data(), 1024), 1024u);
    EXPECT_EQ(HoldsFragmentedData(record.data(), 1024, 1024), c.fragmented);
  }
}

// The question asked of every file in use walks only as far as the full
// walk does: an attribute before the $DATA that breaks a rule ends it there,
// and the runs behind it are not seen.
TEST(FileRecordTest, FragmentedDataOnlyWithinTheWalk) {
  const Record fragmented = RecordBuilder(90, 1)
                                .StandardInformation()
                                .FileName(NameOf("a.txt"))
                                .NonResidentData(ThreeRuns, 100000)
                                .Build();
  // The cases alter fields of the name's attribute, whose position depends on what the builder
  // puts before it. It is therefore found by walking a repaired copy. The position also holds for
  // the untouched original, because the repair changes only the last two bytes of each stride and
  // moves nothing.
  size_t name = 0;
  uint32_t nameLength = 0;
  {
    Record fixed = fragmented;
    ASSERT_EQ(ApplyRecordFixups(fixed.data(), 1024), 1024u);
    ByteReader bytes(fixed.data(), 1024);
    RecordHeader header{};
    ASSERT_TRUE(DecodeRecordHeader(bytes, header));
    ForEachAttribute(bytes, header, 1024, [&](const AttributeInfo& attribute) {
      if (attribute.type == TypeFileName) {
        name = static_cast<size_t>(attribute.position);
        nameLength = attribute.length;
      }
      return true;
    });
  }
  // Zero means that no name was found. Going on would turn name + 4 and its neighbours into
  // offsets in the record's header.
  ASSERT_NE(name, 0u);
  struct Case {
    const char* what;
    size_t pos;      // 0: unchanged
    uint32_t value;  // written as 32 bits at pos
    bool fragmented;
  };
  // Each change breaks one rule of the walk: lengths are multiples of 8 and stay within the bytes
  // in use, types never go down, and names and values stay inside their attribute. The type 0x90
  // is caught one step later, when $DATA's 0x80 follows it. The stream name case writes 00 C8 18
  // 00 at offset 8: still resident, 200 units, starting at 24, so it would end at 24 + 400 = 424,
  // past the attribute.
  const Case cases[] = {
      {"unchanged", 0, 0, true},
      {"the name's attribute off an 8-byte length", name + 4, nameLength + 4, false},
      {"the name's attribute past the bytes in use", name + 4, 1016, false},
      {"a type below the one before", name, 0x05, false},
      {"a type above $DATA's before it", name, 0x90, false},
      {"a stream name that leaves its attribute", name + 8, 0x00180000u | (200u << 8), false},
      {"a value that leaves its attribute", name + 16, 1000, false},
      {"bytes in use below the first attribute", 24, 56, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record record = fragmented;
    if (c.pos != 0) SetU32(record, c.pos, c.value);
    // The repair still succeeds for every damaged record, so a result of false comes from the walk
    // over the attributes and not from a failed fix-up.
    ASSERT_EQ(ApplyRecordFixups(record.data(), 1024), 1024u);
    EXPECT_EQ(HoldsFragmentedData(record.data(), 1024, 1024), c.fragmented);
  }
}

TEST(FileRecordTest, SummaryWalksTheAttributes) {
  FileNameFields dos = NameOf("ABCDEFGH");
  dos.nameSpace = 2;
  struct Case {
    const char* what;
    Record record;
    int32_t runCount;
    bool dataContinues, hasData, hasName, hasDirectoryName, hasAttributeList;
  };
  // Names of every length: the summary finds the data by walking, not by
  // where an ordinary record would put it.
  const Case cases[] = {
      {"a name of 8 characters",
       RecordBuilder(90, 1)
           .StandardInformation()
           .FileName(NameOf("8chars.x"))
           .NonResidentData(ThreeRuns, 100000)
           .Build(),
       3, false, true, true, false, false},
      {"a name of 9 characters",
       RecordBuilder(90, 1)
           .StandardInformation()
           .FileName(NameOf("9chars.xy"))
           .NonResidentData(ThreeRuns, 100000)
           .Build(),
       3, false, true, true, false, false},
      {"DOS and Win32 names, two runs",
       RecordBuilder(91, 1)
           .StandardInformation()
           .FileName(dos)
           .FileName(NameOf("abcdefgh"))
           .NonResidentData({0x11, 0x01, 0x10, 0x11, 0x01, 0x10}, 8192)
           .Build(),
       2, false, true, true, false, false},
      {"only a DOS name",
       RecordBuilder(92, 1).FileName(dos).NonResidentData(ThreeRuns, 100000).Build(), 3, false,
       true, false, false, false},
      {"resident data", RecordBuilder(92, 1).FileName(NameOf("abcd")).ResidentData({1}).Build(), 0,
       false, true, true, false, false},
      {"a named stream is no data",
       RecordBuilder(93, 1).FileName(NameOf("a")).NonResidentData(ThreeRuns, 9, u"Zone").Build(), 0,
       false, false, true, false, false},
      {"a later extent: the data goes on elsewhere",
       RecordBuilder(94, 1).DataExtent(16, {0x11, 0x04, 0x40}, 0).Build(), 0, true, true, false,
       false, false},
      {"a directory with an attribute list",
       RecordBuilder(95, 3).AttributeList({}).FileName(DirectoryNameOf("Docs")).Build(), 0, false,
       false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The summary takes the record as built, with no repair before it.
    const RecordSummary summary = SummarizeFileRecord(c.record.data());
    EXPECT_EQ(summary.runCount, c.runCount);
    EXPECT_EQ(summary.dataContinues, c.dataContinues);
    EXPECT_EQ(summary.hasData, c.hasData);
    EXPECT_EQ(summary.hasName, c.hasName);
    EXPECT_EQ(summary.hasDirectoryName, c.hasDirectoryName);
    EXPECT_EQ(summary.hasAttributeList, c.hasAttributeList);
  }
  // A base reference packs the record number into the low 48 bits and that record's sequence
  // number into the top 16. The summary hands it on whole, so whoever wants the number 40 must
  // mask it. The 7 is widened first because shifting an int by 48 is undefined. Sequence(3) is the
  // extension record's own number and must not be mixed up with the 7.
  const Record extension =
      RecordBuilder(96, 1).BaseReference(40 | uint64_t{7} << 48).Sequence(3).Build();
  EXPECT_EQ(SummarizeFileRecord(extension.data()).baseReference, 40 | uint64_t{7} << 48);
  EXPECT_EQ(SummarizeFileRecord(extension.data()).sequenceNumber, 3);
  // A first attribute outside the record: no attributes, the flags still.
  Record outside = RecordBuilder(97, 1).StandardInformation().Build();
  outside[20] = 0x00, outside[21] = 0x80;  // first attribute at -32768
  EXPECT_EQ(SummarizeFileRecord(outside.data()).runCount, 0);
  EXPECT_EQ(SummarizeFileRecord(outside.data()).flags, 1);
}

}  // namespace
