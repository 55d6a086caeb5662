#pragma once
// Builds catalogue entries by hand, in storage of the builder's own, for the
// code that makes a catalogue without a scan (tests, benchmarks). Appending
// copies everything into the catalogue's stores.

#include <deque>
#include <string>
#include <vector>

#include "catalog.h"

class CatalogEntryBuilder {
 public:
  // Adds a name, given as UTF-8; its extension follows the catalogue's rule.
  NameDraft& AddName(const std::string& name, uint64_t dataSize = 0) {
    return AddName(NameFromUtf8(name), dataSize);
  }

  // Adds a name as its UTF-16 units (any of them, an unpaired surrogate too).
  NameDraft& AddName(const NameString& name, uint64_t dataSize = 0) {
    names_.push_back(name);
    runs_.emplace_back();
    NameDraft sub{};
    sub.name = names_.back().c_str();
    sub.extensionLength = ExtensionLengthOf(sub.name);
    sub.dataSize = dataSize;
    subs_.push_back(sub);
    return subs_.back();
  }

  // Gives name sub (the last one added when -1) these runs.
  CatalogEntryBuilder& Runs(const std::vector<RunEntry>& runs, int sub = -1) {
    const size_t at = sub < 0 ? subs_.size() - 1 : static_cast<size_t>(sub);
    runs_[at] = runs;
    subs_[at].runs = runs_[at].data();
    subs_[at].runCount = static_cast<int32_t>(runs.size());
    return *this;
  }

  CatalogEntryBuilder& Resident(const std::vector<uint8_t>& bytes) {
    resident_ = bytes;
    isResident_ = true;
    return *this;
  }

  NameDraft& Name(int sub) { return subs_[static_cast<size_t>(sub)]; }

  // The entry as it stands; valid until the builder changes.
  EntryDraft Entry() {
    contiguous_.assign(subs_.begin(), subs_.end());
    EntryDraft entry{};
    entry.subEntries = contiguous_.empty() ? nullptr : contiguous_.data();
    entry.subEntryCount = static_cast<int32_t>(subs_.size());
    entry.residentData = resident_.empty() ? nullptr : resident_.data();
    entry.residentSize = static_cast<uint32_t>(resident_.size());
    entry.isResident = isResident_ ? 1 : 0;
    return entry;
  }

  // Appends the entry to catalog; its index, or -1 when it did not fit.
  int Append(DeletedFileCatalog& catalog) {
    const EntryDraft entry = Entry();
    return catalog.AppendCatalogEntry(entry) ? catalog.CatalogCount() - 1 : -1;
  }

 private:
  std::deque<NameString> names_;
  std::deque<std::vector<RunEntry>> runs_;
  std::deque<NameDraft> subs_;
  std::vector<NameDraft> contiguous_;
  std::vector<uint8_t> resident_;
  bool isResident_ = false;
};

// Room for a hand-made catalogue of this many entries.
inline void ReserveCatalogFor(DeletedFileCatalog& catalog, size_t entries) {
  catalog.Reserve(CatalogLimitsFor(entries > 64 ? entries : 64));
}
