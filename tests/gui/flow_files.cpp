/*
 * Hashes bytes, reads a slice of an image file and lists a directory's files. None of these
 * reports an error separately: a failure comes back as an empty result.
 */
#include "flow_files.h"

#include <windows.h>
// wincrypt.h needs the types of windows.h.
#include <wincrypt.h>

#include <cstdio>

#include "driver.h"

namespace flow {

std::string Sha256(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  std::string hex;
  // CRYPT_VERIFYCONTEXT needs no stored key container, which hashing has no use for.
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    return hex;
  }
  if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
    BYTE digest[32];
    DWORD length = sizeof digest;
    if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()),
                      static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
      char pair[3];
      // Two digits per byte, so the 32-byte digest becomes 64 lowercase characters.
      for (DWORD i = 0; i < length; ++i) {
        snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
      }
    }
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return hex;
}

std::string ReadImageBytes(const std::string& image, long long offset, size_t count) {
  std::string bytes(count, '\0');
  FILE* file = fopen(image.c_str(), "rb");
  if (!file) return "";
  // All or nothing: a range reaching past the end of the file gives an empty string, not the
  // shorter part. The 64-bit seek allows offsets beyond 2 GB.
  const bool ok =
      _fseeki64(file, offset, SEEK_SET) == 0 && fread(&bytes[0], 1, count, file) == count;
  fclose(file);
  return ok ? bytes : "";
}

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(gui::WideOfUtf8(directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // Skipping directories also drops the "." and ".." entries. Names come without their path, in
    // the order the file system returns them.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(gui::Utf8OfWide(found.cFileName, wcslen(found.cFileName)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

}  // namespace flow
