#pragma once
// Output made in pieces on several threads and written in its order: each
// worker fills the chunks given to it (chunk w, w + threads, ...), two at a
// time, while the calling thread writes them one after the other, so the
// bytes are those of one thread filling every chunk in turn.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// Fills chunk into bytes (empty when called); worker names the thread (0 to
// threads - 1 for the workers, threads for the writing thread), so that each
// can keep its own scratch.
using ChunkFiller = std::function<void(size_t chunk, int worker, std::string& bytes)>;

// Writes chunks 0 to chunks - 1 to out, in order; threads 1 (or fewer) or a
// single chunk fills them on this thread.
void WriteChunksInOrder(FILE* out, size_t chunks, int threads, const ChunkFiller& fill);
