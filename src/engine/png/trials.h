#pragma once
// Trials of encoding × filter strategy, run on a few threads; the smallest are kept.
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/image.h"
#include "engine/png/encoding.h"
#include "engine/png/filters.h"

namespace ombrisk::png {

struct Trial {
  std::size_t encoding = 0;  // index into the encodings
  FilterStrategy filter = FilterStrategy::None;
  int level = 1;  // libdeflate level that measures it
};

struct TrialSettings {
  int brute_level = 1;   // libdeflate level inside the brute-force filter
  std::size_t keep = 1;  // how many of the smallest trials to return
  unsigned threads = 1;
  unsigned filter_threads = 1;  // per trial, for filtering a large image in bands
};

struct Finalist {
  std::size_t trial = 0;
  std::size_t file_size = 0;  // whole PNG at the measuring level
  Bytes filtered;
  Bytes zlib;
};

// The `keep` smallest, smallest first; ties go to the earlier trial, so the outcome does not
// depend on thread timing.
std::vector<Finalist> run_trials(const std::vector<Encoding>& encodings,
                                 const std::vector<Trial>& trials, const TrialSettings& settings);

// Calls job(i, worker) for i in [0, count) on up to `threads` threads (worker < threads).
// Rethrows the first exception a job threw.
void parallel_for(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t, unsigned)>& job);

}  // namespace ombrisk::png
