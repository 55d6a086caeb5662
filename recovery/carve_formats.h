#pragma once
// The format walkers of the free-space search. Each follows one format's
// structure from its header to its end, reading only through a CarveReader
// (so never past the free clusters the file may occupy), and says how many
// bytes check out and whether the file ended where its structure says.

#include <cstdint>

#include "carve_reader.h"

struct WalkResult {
  uint64_t length = 0;         // bytes from the header that check out
  bool ended = false;          // the structure reached its own end
  const char* extension = "";  // told from the content, e.g. "docx" for a ZIP
};

// True when the header checks out as the format at all; result then holds
// what the walk found. False: not this format (nothing is listed).
using FormatWalker = bool (*)(CarveReader& file, WalkResult& result);

bool WalkJpeg(CarveReader& file, WalkResult& result);
bool WalkPng(CarveReader& file, WalkResult& result);
bool WalkGif(CarveReader& file, WalkResult& result);
bool WalkBmp(CarveReader& file, WalkResult& result);
bool WalkPdf(CarveReader& file, WalkResult& result);
bool WalkZip(CarveReader& file, WalkResult& result);
bool WalkCompoundFile(CarveReader& file, WalkResult& result);
bool WalkRiff(CarveReader& file, WalkResult& result);
bool WalkIsoMedia(CarveReader& file, WalkResult& result);
bool WalkMp3(CarveReader& file, WalkResult& result);
bool WalkSqlite(CarveReader& file, WalkResult& result);
bool WalkPe(CarveReader& file, WalkResult& result);
bool Walk7z(CarveReader& file, WalkResult& result);
bool WalkRar(CarveReader& file, WalkResult& result);

// Bytes at a cluster's start that the dispatch looks at.
constexpr int CarveHeaderBytes = 1024;

// The walker for the file whose first bytes (CarveHeaderBytes, zero past
// what the volume holds) these are; null when no format's header is there.
FormatWalker WalkerForHeader(const uint8_t* header);
