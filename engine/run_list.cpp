/*
 * Collects a cursor's runs into the caller's array, keeping each relative offset and dropping the
 * absolute cluster.
 */
#include "run_list.h"

int32_t DecodeRunList(const ByteReader& bytes, int64_t start, int64_t end, uint64_t clusters,
                      RunEntry* runs, int32_t capacity) {
  RunListCursor cursor(bytes, start, end, clusters);
  ListedRun run;
  int32_t count = 0;
  while (count < capacity && cursor.Next(run)) runs[count++] = {run.offset, run.clusters};
  return count;
}
