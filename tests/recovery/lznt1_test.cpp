// LZNT1 chunks built by hand, and compressed files whose units are
// compressed, stored whole or sparse, read back through the copy.
#include "lznt1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_data.h"
#include "file_recovery.h"
#include "file_signatures.h"
#include "synthetic_volume.h"
#include "volume_fault.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each chunk decodes to at most this many bytes, which is also the largest body a chunk header can
// describe.
constexpr size_t Chunk = 4096;

// A chunk header: body size less one, the signature bits, and whether the
// body is compressed.
Bytes Header(size_t bodySize, bool compressed) {
  // The size field has 12 bits, so the body must hold 1 to 4096 bytes. A compressed body of 6
  // bytes gives 5 | 0x3000 | 0x8000 = 0xB005, and a stored one of 4096 gives 0x3FFF.
  const uint16_t value = static_cast<uint16_t>((bodySize - 1) | 0x3000 | (compressed ? 0x8000 : 0));
  // The header is little-endian: 0xB005 is stored as 05 B0.
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

// The body is taken as it stands and must start with a flag byte, whose bits, lowest first, mark
// each item as a literal (0) or a two-byte reference (1). In kAbc, 0x08 means three literals and
// then the token 0x2003: the top 4 bits plus 1 give distance 3, the low 12 bits plus 3 give length
// 6.
Bytes CompressedChunk(const Bytes& body) {
  const Bytes header = Header(body.size(), true);
  Bytes chunk(header.size() + body.size());
  std::copy(header.begin(), header.end(), chunk.begin());
  std::copy(body.begin(), body.end(), chunk.begin() + static_cast<long>(header.size()));
  return chunk;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// "abc", then 6 bytes from 3 back: "abcabcabc".
const Bytes kAbc = CompressedChunk({0x08, 'a', 'b', 'c', 0x03, 0x20});
// "x", then 10 bytes from 1 back: a copy that overlaps what it writes.
const Bytes kRunOfX = CompressedChunk({0x02, 'x', 0x07, 0x00});
// 20 literals, then 5 bytes from 20 back. Past position 16 the token keeps
// 11 bits for the length, not 12.
Bytes LateReference() {
  Bytes body{0x00};
  for (int i = 0; i < 8; ++i) body.push_back(static_cast<uint8_t>('A' + i));
  body.push_back(0x00);
  for (int i = 8; i < 16; ++i) body.push_back(static_cast<uint8_t>('A' + i));
  body.push_back(0x10);
  for (int i = 16; i < 20; ++i) body.push_back(static_cast<uint8_t>('A' + i));
  // The token is 0x9802, read at position 20 with 5 distance bits and 11 length bits: 19 + 1 = 20
  // back, 2 + 3 = 5 bytes. With a 4/12 split it would mean 10 back and 2053 bytes.
  body.push_back(0x02);
  body.push_back(0x98);
  return CompressedChunk(body);
}
Bytes LateReferenceData() {
  Bytes data;
  for (int i = 0; i < 20; ++i) data.push_back(static_cast<uint8_t>('A' + i));
  for (int i = 0; i < 5; ++i) data.push_back(static_cast<uint8_t>('A' + i));
  return data;
}
// The header states a full 4096-byte body whatever is passed, so data must be exactly that long.
Bytes StoredChunk(const Bytes& data) { return Join({Header(Chunk, false), data}); }

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Raw(size_t size, uint8_t seed) {
  Bytes data(size);
  // i * 13 repeats every 256 bytes, so without the i >> 9 term all 512-byte blocks would be alike
  // and a misplaced one would go unnoticed.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
  return data;
}

// Expected output: each piece at the start of its own 4096-byte chunk.
Bytes Chunks(std::initializer_list<Bytes> pieces, size_t outputSize) {
  Bytes out(outputSize, 0);
  size_t at = 0;
  for (const Bytes& piece : pieces) {
    std::copy(piece.begin(), piece.end(), out.begin() + static_cast<long>(at));
    // The step ignores the piece's length: a chunk that decodes to 9 bytes still fills 4096, the
    // rest being zeros.
    at += Chunk;
  }
  return out;
}

TEST(Lznt1, DecodesChunksEachInItsOwn4096Bytes) {
  const Bytes raw = Raw(Chunk, 5);
  struct Case {
    const char* label;
    Bytes input;
    size_t outputSize;
    // For failing input too, this is the whole output: chunks decoded before the broken one stay,
    // and the broken one reads as zeros, without its leading literals.
    Bytes expected;
    bool ok;
  } cases[] = {
      {"literals and a back reference", kAbc, Chunk, Chunks({Text("abcabcabc")}, Chunk), true},
      {"an overlapping copy", kRunOfX, Chunk, Chunks({Bytes(11, 'x')}, Chunk), true},
      {"length bits past position 16", LateReference(), Chunk, Chunks({LateReferenceData()}, Chunk),
       true},
      {"a chunk that did not compress", StoredChunk(raw), Chunk, raw, true},
      {"chunks follow at 4096-byte steps", Join({kAbc, StoredChunk(raw), kRunOfX}), 3 * Chunk,
       Chunks({Text("abcabcabc"), raw, Bytes(11, 'x')}, 3 * Chunk), true},
      {"an end marker leaves zeros", Join({kAbc, {0, 0}, kRunOfX}), 2 * Chunk,
       Chunks({Text("abcabcabc")}, 2 * Chunk), true},
      {"output shorter than the chunk", kAbc, 5, Text("abcab"), true},
      {"a reference before anything", CompressedChunk({0x01, 0x00, 0x00}), Chunk, Bytes(Chunk),
       false},
      {"a reference before the chunk's start",
       Join({kAbc, CompressedChunk({0x02, 'q', 0x00, 0x10})}), 2 * Chunk,
       Chunks({Text("abcabcabc")}, 2 * Chunk), false},
      {"a chunk past the input's end", Bytes(kAbc.begin(), kAbc.end() - 1), Chunk, Bytes(Chunk),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The filler is not zero, so zeros in the result must have been written by the decoder.
    Bytes out(c.outputSize, 0xEE);
    EXPECT_EQ(DecompressLznt1(c.input.data(), c.input.size(), out.data(), out.size()), c.ok);
    EXPECT_EQ(out, c.expected);
  }
}

// A compressed file on a volume of 512-byte clusters, 16 clusters a unit:
// unit 0 compressed into one cluster, unit 1 stored whole, unit 2 sparse,
// unit 3 compressed into nine clusters, with the file's end inside it.
class CompressedFileTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kCluster = 512;
  // A unit is 8192 bytes, two LZNT1 chunks.
  static constexpr uint64_t kUnit = 16 * kCluster;

  void SetUp() override {
    TestScan().catalog.ClearCatalog();
    // The two zero bytes end the data, so whatever follows them in the cluster is not decoded as a
    // chunk.
    unit0_ = Join({kAbc, kRunOfX, {0, 0}});
    // This comes to 4127 bytes, just over eight clusters, hence the run of nine from cluster 40.
    unit3_ = Join({StoredChunk(Raw(Chunk, 9)), LateReference(), {0, 0}});
    Put(10, unit0_);
    Put(40, unit3_);
    expected_ = Chunks({Text("abcabcabc"), Bytes(11, 'x')}, kUnit);
    // Unit 1 is expected as the volume holds it; neither Put touches clusters 20 to 35.
    const Bytes stored = volume_.Clusters(20, 16);
    expected_.insert(expected_.end(), stored.begin(), stored.end());
    expected_.resize(3 * kUnit, 0);
    const Bytes last = Chunks({Raw(Chunk, 9), LateReferenceData()}, kUnit);
    expected_.insert(expected_.end(), last.begin(), last.end());
    // The file ends 22 bytes into the second chunk of unit 3, which decodes to 25, so the copy
    // must cut decoded data.
    expected_.resize(3 * kUnit + Chunk + 22);
  }
  void TearDown() override {
    SetVolumeReadFaults({});
    TestScan().catalog.ClearCatalog();
  }

  void Put(uint64_t cluster, const Bytes& bytes) {
    // Opening for both reading and writing keeps the rest of the image; output mode alone would
    // truncate it.
    std::fstream image(volume_.image(), std::ios::binary | std::ios::in | std::ios::out);
    image.seekp(static_cast<std::streamoff>(cluster * kCluster));
    image.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
  }

  int AppendCompressed(const char* name, const std::vector<RunEntry>& runs) {
    CatalogEntryBuilder builder;
    // The file size comes from expected_, so SetUp must have built it first.
    builder.AddName(name, expected_.size());
    builder.Runs(runs);
    EnsureCatalogRoom();
    EntryDraft record = builder.Entry();
    record.dataFlags = DataCompressed | DataSparse;
    // The shift counts clusters: 1 << 4 = 16, in step with kUnit.
    record.compressionUnitShift = 4;
    EXPECT_TRUE(TestScan().catalog.AppendCatalogEntry(record));
    return TestScan().catalog.CatalogCount() - 1;
  }
  int AppendFile(const char* name) {
    // Each first number is the distance from the previous stored run, and 0 marks a sparse run:
    // the stored runs start at clusters 10, 10 + 10 = 20 and 20 + 20 = 40. Each unit's runs add up
    // to 16 clusters, and a compressed unit is padded with a sparse run.
    return AppendCompressed(name, {{10, 1}, {0, 15}, {10, 16}, {0, 16}, {20, 9}, {0, 7}});
  }

  // dir_ must stay declared before volume_, which is constructed from it.
  ScratchDirectory dir_{"lznt1"};
  SyntheticVolume volume_{dir_, 512, 1, 64};
  Bytes unit0_, unit3_, expected_;
};

TEST_F(CompressedFileTest, CopyHoldsTheDecompressedBytes) {
  const int entry = AppendFile("packed.txt");
  const std::string output = dir_.File("packed.txt");
  const RecoveryResult result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
  EXPECT_EQ(result.outcome, RecoveryOutcome::Complete);
  EXPECT_EQ(ReadWholeFile(output), expected_);

  Bytes header(HeaderBufferSize, 0xEE);
  // The header must be the decompressed one, not the raw bytes of cluster 10.
  EXPECT_TRUE(ReadFirstBytes(TestScan(), header.data(), entry, 0));
  EXPECT_EQ(header, Bytes(expected_.begin(), expected_.begin() + HeaderBufferSize));
}

// A bad sector in a compressed unit spoils that unit only; in a stored unit,
// that sector only.
TEST_F(CompressedFileTest, BadSectorsZeroTheirUnitOrTheirSector) {
  const int entry = AppendFile("packed.txt");
  struct Case {
    const char* label;
    uint64_t cluster;
    // These are offsets in the file, not on the volume. Cluster 25 is the sixth of the run at 20,
    // so its zeros start at 8192 + 5 * 512 = 10752. In unit 3 the loss counts only up to the
    // file's end, 4096 + 22 = 4118 bytes.
    uint64_t zeroFrom, zeroSize;
  } cases[] = {
      {"in compressed unit 0", 10, 0, kUnit},
      {"in stored unit 1", 25, kUnit + 5 * kCluster, kCluster},
      {"in compressed unit 3, which the file ends in", 44, 3 * kUnit, Chunk + 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetVolumeReadFaults({{c.cluster * kCluster, (c.cluster + 1) * kCluster}});
    const std::string output = dir_.File(std::string("bad-") + std::to_string(c.cluster));
    const RecoveryResult result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
    SetVolumeReadFaults({});
    Bytes expected = expected_;
    std::fill(expected.begin() + static_cast<long>(c.zeroFrom),
              expected.begin() + static_cast<long>(c.zeroFrom + c.zeroSize), 0);
    EXPECT_EQ(result.outcome, RecoveryOutcome::Incomplete);
    EXPECT_EQ(result.unreadableBytes, c.zeroSize);
    EXPECT_EQ(ReadWholeFile(output), expected);
  }
}

// Stored bytes that are no LZNT1 data cannot be decoded: that unit is lost,
// said so, and the rest of the file is kept.
TEST_F(CompressedFileTest, UndecodableUnitIsWrittenAsZerosAndCounted) {
  // The first item is a reference with nothing before it to copy. This must follow SetUp, which
  // wrote the valid unit 0 to the same cluster.
  Put(10, CompressedChunk({0x01, 0x00, 0x00}));
  const int entry = AppendFile("packed.txt");
  const std::string output = dir_.File("broken.txt");
  const RecoveryResult result = RecoverFile(TestScan(), entry, 0, OutputPathOf(output).c_str());
  Bytes expected = expected_;
  std::fill(expected.begin(), expected.begin() + static_cast<long>(kUnit), 0);
  EXPECT_EQ(result.outcome, RecoveryOutcome::Incomplete);
  // The loss is counted in decompressed bytes: 8192, though the unit takes up one 512-byte
  // cluster.
  EXPECT_EQ(result.unreadableBytes, kUnit);
  EXPECT_EQ(ReadWholeFile(output), expected);
}

}  // namespace
