#pragma once
// Scanline filtering: the five PNG filters and whole-image strategies that pick one per row.
#include <cstdint>

#include "engine/image.h"
#include "engine/png/encoding.h"

struct libdeflate_compressor;

namespace ombrisk::png {

enum class FilterStrategy {
  None,
  Sub,
  Up,
  Average,
  Paeth,
  MinSum,   // least sum of absolute signed bytes per row
  Entropy,  // least Shannon entropy of the row's bytes
  Bigrams,  // fewest distinct byte pairs in the row
  Brute,    // the row that deflates smallest after the rows before it
};

// Filtered scanlines, each led by its filter byte. Brute needs a compressor to measure with;
// the other strategies spread large images over up to `threads` threads, with the same result.
Bytes filter_image(const Encoding& e, FilterStrategy strategy,
                   libdeflate_compressor* brute_compressor = nullptr, unsigned threads = 1);

}  // namespace ombrisk::png
