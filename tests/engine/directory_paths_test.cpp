#include "directory_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog.h"
#include "catalog_builder.h"

namespace {

struct Slot {
  const char* name;
  uint32_t own;
  uint64_t parent;
};

void FillTable(const std::vector<Slot>& slots) {
  static bool reserved = false;
  if (!reserved) ReserveCatalogFor(1024);
  reserved = true;
  ClearDirectoryTable();
  for (const Slot& slot : slots) {
    SubEntry sub{};
    sub.name = slot.name;
    sub.ownRecord = slot.own;
    sub.parentRecord = slot.parent;
    AppendDirectoryRecord(sub, 0, true);
  }
}

std::string Lookup(uint64_t record) {
  char buffer[DirectoryPathSize];
  return LookupDirectoryPath(record, buffer);
}

std::string PathOf(int slot) { return DirectoryTable[slot].path; }

const Slot Root{"", 5, 5};

TEST(DirectoryPathsTest, BuildsPathsFromTheRootDown) {
  struct Case {
    const char* what;
    std::vector<Slot> slots;
    std::vector<std::string> paths;  // of slots 1 on
  };
  const Case cases[] = {
      {"ordinary tree",
       {Root, {"Temp", 40, 5}, {"Users", 89, 5}, {"Projects", 567, 89}, {"Reports", 1234, 567}},
       {"\\Temp", "\\Users", "\\Users\\Projects", "\\Users\\Projects\\Reports"}},
      {"a parent in slot 1 is left out",
       {Root, {"Users", 89, 5}, {"Projects", 567, 89}, {"Reports", 1234, 567}},
       {"\\Users", "\\Projects", "\\Projects\\Reports"}},
      {"missing parent starts the path below the gap",
       {Root, {"Temp", 40, 5}, {"Deep", 700, 650}, {"Deeper", 701, 700}},
       {"\\Temp", "\\Deep", "\\Deep\\Deeper"}},
      {"system record numbers stop the walk",
       {Root, {"Temp", 40, 5}, {"Sys", 3, 40}},
       {"\\Temp", "\\Sys"}},
      {"a parent number above 0x7FFFFFFF stops the walk",
       {Root,
        {"Temp", 40, 5},
        {"Odd", 41, 0x80000000u + 40},
        {"Huge", 42, (uint64_t{1} << 32) | 40}},
       {"\\Temp", "\\Odd", "\\Huge"}},
      {"an unnamed parent is shown by its parent's number",
       {Root, {"Temp", 40, 5}, {"", 88, 77}, {"Child", 89, 88}},
       {"\\Temp", "\\", "\\MFT 77\\Child"}},
      {"a self parent stops the walk",
       {Root, {"Temp", 40, 5}, {"Self", 50, 50}},
       {"\\Temp", "\\Self"}},
      {"two slots with one number: the lower one wins",
       {Root, {"Temp", 40, 5}, {"First", 60, 40}, {"Second", 60, 40}, {"Child", 61, 60}},
       {"\\Temp", "\\First", "\\Second", "\\First\\Child"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillTable(c.slots);
    BuildDirectoryPaths();
    for (size_t i = 0; i < c.paths.size(); ++i) EXPECT_EQ(PathOf(i + 1), c.paths[i]) << i + 1;
  }
}

TEST(DirectoryPathsTest, LooksUpPathsByRecordNumber) {
  FillTable(
      {Root, {"Users", 89, 5}, {"Projects", 567, 89}, {"Reports", 1234, 567}, {"Again", 567, 5}});
  BuildDirectoryPaths();
  EXPECT_EQ(Lookup(567), "\\Projects");
  EXPECT_EQ(Lookup(1234), "\\Projects\\Reports");
  EXPECT_EQ(Lookup(4711), "MFT 4711");
  EXPECT_EQ(Lookup(5), "MFT 5");  // the root, alone in slot 0, is never searched
  EXPECT_EQ(Lookup((uint64_t{1} << 32) | 567), "MFT 567");

  int32_t slot = -1;
  char name[DirectoryNameSize];
  ASSERT_TRUE(FindDirectoryByRecord(567, slot, name));
  EXPECT_EQ(slot, 2);
  EXPECT_STREQ(name, "Projects");
  EXPECT_FALSE(FindDirectoryByRecord(5, slot, name));
}

TEST(DirectoryPathsTest, LeavesSmallTablesAlone) {
  for (int count : {0, 1}) {
    FillTable({{"Temp", 40, 5}, {"Users", 89, 5}});
    DirectoryTable[1].path = "untouched";
    DirectoryCount = count;
    BuildDirectoryPaths();
    EXPECT_STREQ(DirectoryTable[1].path, "untouched");
  }
}

TEST(DirectoryPathsTest, KeepsLongAndLoopingPathsInsideTheField) {
  // A loop of two directories ends only through the 1000-character stop.
  const std::string longName(200, 'n');
  FillTable({Root, {"Temp", 40, 5}, {longName.c_str(), 100, 101}, {longName.c_str(), 101, 100}});
  BuildDirectoryPaths();
  std::string path = PathOf(2);
  EXPECT_EQ(path.size(), DirectoryPathSize - 1u);
  EXPECT_EQ(path.substr(0, 202), "\\" + longName + "\\");

  // A chain of 255-character names: the walk stops past 1000 characters, at
  // the fourth name, and the path is cut to 519 characters, farthest first.
  std::vector<Slot> chain{Root, {"Temp", 40, 5}};
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(std::string(255, static_cast<char>('a' + i)));
  for (int i = 0; i < 6; ++i) chain.push_back({names[i].c_str(), 200u + i, i == 0 ? 5u : 199u + i});
  FillTable(chain);
  BuildDirectoryPaths();
  std::string deepest = PathOf(7);
  ASSERT_EQ(deepest.size(), DirectoryPathSize - 1u);
  EXPECT_EQ(deepest.substr(0, 257), "\\" + names[2] + "\\");
  EXPECT_EQ(Lookup(205).size(), DirectoryPathSize - 1u);
}

}  // namespace
