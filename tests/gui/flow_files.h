#pragma once
// Files the flow scenarios look at: digests of recovered files, bytes of a
// fixture image, the files of a target directory.

#include <string>
#include <vector>

namespace flow {

// The SHA-256 of bytes in lower-case hex; empty when the platform's hash
// provider is not there.
std::string Sha256(const std::string& bytes);

// count bytes of the image file at offset; empty when they cannot be read.
std::string ReadImageBytes(const std::string& image, long long offset, size_t count);

// The names of the plain files in directory, as UTF-8 (read with the wide
// calls).
std::vector<std::string> FilesIn(const std::string& directory);

}  // namespace flow
