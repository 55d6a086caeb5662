#pragma once
// The fixture manifest that the fixture tool writes beside each image: what
// was deleted, under which names, with which data runs and digests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace flow {

struct Name {
  std::string name;       // UTF-8, as the list shows it
  std::string directory;  // "\Documents", "" for the root
  uint64_t parent = 0;
};

struct DeletedFile {
  std::string kind;
  std::vector<Name> names;  // the record's first names, as many as the list shows
  uint64_t record = 0;
  uint64_t size = 0;
  std::string sha256;
  bool resident = false;
  std::vector<std::pair<long long, long long>> runs;  // first cluster (-1 sparse), length
  bool firstClusterReused = false;
};

struct Manifest {
  bool ok = false;
  int deletedFiles = 0;
  long long clusterSize = 0;
  std::vector<DeletedFile> files;  // deleted files whose record is still theirs
};

// ok is false when the file is missing or is not a manifest.
Manifest LoadManifest(const std::string& path);

}  // namespace flow
