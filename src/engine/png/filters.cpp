// Filters per row; the heuristics score every filter and keep the best-scoring row.
#include "engine/png/filters.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/png/trials.h"

namespace ombrisk::png {
namespace {

// Returns whichever of left, up and upper-left is closest to a+b−c, with ties going to a and then
// to b.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Writes filter `type` of `row` into out[0..n); `prev` is the row above (zeros for the first).
void filter_row(int type, const std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
                unsigned bpp, std::uint8_t* out) {
  switch (type) {
    case 0:
      std::memcpy(out, row, n);
      return;
    case 1:
      // Bytes before the first whole pixel use 0 as their missing left neighbour, and uint8
      // wraparound gives the difference mod 256.
      for (std::size_t i = 0; i < n; ++i) out[i] = row[i] - (i >= bpp ? row[i - bpp] : 0);
      return;
    case 2:
      for (std::size_t i = 0; i < n; ++i) out[i] = row[i] - prev[i];
      return;
    case 3:
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned a = i >= bpp ? row[i - bpp] : 0;
        // The sum is unsigned, so a + prev, up to 510, does not wrap before it is halved.
        out[i] = static_cast<std::uint8_t>(row[i] - ((a + prev[i]) >> 1));
      }
      return;
    default:
      for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int c = i >= bpp ? prev[i - bpp] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - paeth(a, prev[i], c));
      }
  }
}

std::uint64_t abs_sum(const std::uint8_t* p, std::size_t n) {
  std::uint64_t s = 0;
  // Each byte is scored as a signed residual, so 255 counts as 1 and 128 as 128; small positive
  // and small negative differences both score low.
  for (std::size_t i = 0; i < n; ++i) s += p[i] < 128 ? p[i] : 256 - p[i];
  return s;
}

// n·log2(n) − Σ c·log2(c), in fixed point so that the choice is the same on every machine.
std::uint64_t entropy_score(const std::uint8_t* p, std::size_t n) {
  std::array<std::uint32_t, 256> hist{};
  for (std::size_t i = 0; i < n; ++i) ++hist[p[i]];
  double sum = 0;
  for (std::uint32_t c : hist) {
    // Counts of 0 or 1 add nothing to Σ c·log2(c), so they are skipped.
    if (c > 1) sum += c * std::log2(static_cast<double>(c));
  }
  const double total = n > 1 ? n * std::log2(static_cast<double>(n)) : 0;
  // The score is scaled by 256 and rounded. For row bytes {0,0,1,1}, total is 8 and sum is 4, so
  // the score is (8−4)·256 = 1024.
  return static_cast<std::uint64_t>(std::llround((total - sum) * 256));
}

// Counts the distinct adjacent byte pairs in a row with a 65536-bit set. Only the words this call
// touched are cleared afterwards, so each call costs time in proportion to the row rather than to
// the table.
class BigramCounter {
 public:
  std::uint64_t count(const std::uint8_t* p, std::size_t n) {
    std::uint64_t distinct = 0;
    touched_.clear();
    for (std::size_t i = 1; i < n; ++i) {
      // The pair selects word pair/64 and bit pair%64, so 1024 words hold all 65536 possible
      // pairs.
      const unsigned pair = p[i - 1] << 8 | p[i];
      std::uint64_t& word = seen_[pair >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (pair & 63);
      if (!(word & bit)) {
        if (word == 0) touched_.push_back(pair >> 6);
        word |= bit;
        ++distinct;
      }
    }
    for (unsigned w : touched_) seen_[w] = 0;
    return distinct;
  }

 private:
  std::array<std::uint64_t, 1024> seen_{};
  std::vector<unsigned> touched_;
};

// Deflated size of the last few filtered rows followed by the candidate row.
class BruteScorer {
 public:
  explicit BruteScorer(libdeflate_compressor* c) : c_(c) {}
  std::uint64_t score(const Bytes& out, std::size_t row_start, const std::uint8_t* candidate,
                      std::size_t n, std::size_t line) {
    constexpr std::size_t kContextRows = 3;
    // Context is at most the three previous filtered lines, each including its filter byte, and it
    // shrinks near the top of the image, where row_start is small.
    const std::size_t context = std::min(row_start, kContextRows * line);
    buf_.assign(out.begin() + static_cast<std::ptrdiff_t>(row_start - context),
                out.begin() + static_cast<std::ptrdiff_t>(row_start));
    buf_.insert(buf_.end(), candidate, candidate + n);
    dst_.resize(libdeflate_deflate_compress_bound(c_, buf_.size()));
    // A smaller deflated size means the candidate compresses better after the rows already chosen.
    return libdeflate_deflate_compress(c_, buf_.data(), buf_.size(), dst_.data(), dst_.size());
  }

 private:
  libdeflate_compressor* c_;
  Bytes buf_, dst_;
};

}  // namespace

namespace {

// Filters rows [first, end) into `out`. Only Brute reads rows already written to `out`.
void filter_rows(const Encoding& e, FilterStrategy strategy,
                 libdeflate_compressor* brute_compressor, std::uint32_t first, std::uint32_t end,
                 Bytes& out) {
  const std::size_t stride = e.stride();
  // Each output line is the filter-type byte followed by stride filtered bytes.
  const std::size_t line = stride + 1;
  const unsigned bpp = e.filter_bpp();
  // Filters treat the row above row 0 as all zeros.
  const Bytes zeros(stride, 0);
  std::array<Bytes, 5> trial;
  for (auto& t : trial) t.resize(stride);
  BigramCounter bigrams;
  std::optional<BruteScorer> brute;
  if (strategy == FilterStrategy::Brute && brute_compressor) brute.emplace(brute_compressor);

  for (std::uint32_t y = first; y < end; ++y) {
    const std::uint8_t* row = &e.rows[y * stride];
    const std::uint8_t* prev = y ? &e.rows[(y - 1) * stride] : zeros.data();
    std::uint8_t* dst = &out[y * line];
    int fixed = -1;
    switch (strategy) {
      case FilterStrategy::None:
        fixed = 0;
        break;
      case FilterStrategy::Sub:
        fixed = 1;
        break;
      case FilterStrategy::Up:
        fixed = 2;
        break;
      case FilterStrategy::Average:
        fixed = 3;
        break;
      case FilterStrategy::Paeth:
        fixed = 4;
        break;
      default:
        break;
    }
    // Fixed strategies write their single filter directly; Brute without a compressor falls back
    // to Paeth.
    if (fixed >= 0 || (strategy == FilterStrategy::Brute && !brute)) {
      if (fixed < 0) fixed = 4;
      dst[0] = static_cast<std::uint8_t>(fixed);
      filter_row(fixed, row, prev, stride, bpp, dst + 1);
      continue;
    }
    int best = 0;
    std::uint64_t best_score = std::numeric_limits<std::uint64_t>::max();
    // All five filters are tried and the lowest score wins. Only a strictly smaller score replaces
    // best, so ties keep the lower filter number.
    for (int f = 0; f < 5; ++f) {
      filter_row(f, row, prev, stride, bpp, trial[f].data());
      Bytes with_type;
      std::uint64_t s = 0;
      switch (strategy) {
        case FilterStrategy::MinSum:
          s = abs_sum(trial[f].data(), stride);
          break;
        case FilterStrategy::Entropy:
          s = entropy_score(trial[f].data(), stride);
          break;
        case FilterStrategy::Bigrams:
          s = bigrams.count(trial[f].data(), stride);
          break;
        default: {
          with_type.reserve(line);
          with_type.push_back(static_cast<std::uint8_t>(f));
          with_type.insert(with_type.end(), trial[f].begin(), trial[f].end());
          // Brute scores against earlier rows already in `out`, which is why filter_image runs it
          // as a single band.
          s = brute->score(out, y * line, with_type.data(), line, line);
        }
      }
      if (s < best_score) {
        best_score = s;
        best = f;
      }
    }
    dst[0] = static_cast<std::uint8_t>(best);
    // trial[best] still holds the chosen row's filtered bytes, because each filter has its own
    // buffer.
    std::memcpy(dst + 1, trial[best].data(), stride);
  }
}

}  // namespace

Bytes filter_image(const Encoding& e, FilterStrategy strategy,
                   libdeflate_compressor* brute_compressor, unsigned threads) {
  // One filter-type byte plus stride bytes per row.
  Bytes out((e.stride() + 1) * e.height);
  // Every strategy but Brute chooses each row on its own, so bands of rows can run at once.
  constexpr std::size_t kMinBandBytes = 512 * 1024;
  // For example, 3 MB of output on 8 threads gives min(3 MB / 512 KB, 8) = 6 bands, while anything
  // under 1 MB gets one band.
  const std::size_t bands =
      strategy == FilterStrategy::Brute
          ? 1
          : std::clamp<std::size_t>(out.size() / kMinBandBytes, 1, std::max(1u, threads));
  // Band b covers rows height·b/bands up to height·(b+1)/bands, so the bands cover every row
  // exactly once and each writes only its own lines of `out`. Rows outside Brute are chosen
  // independently, so the bytes do not depend on the band count.
  parallel_for(bands, static_cast<unsigned>(bands), [&](std::size_t band, unsigned) {
    const auto first = static_cast<std::uint32_t>(e.height * band / bands);
    const auto end = static_cast<std::uint32_t>(e.height * (band + 1) / bands);
    filter_rows(e, strategy, brute_compressor, first, end, out);
  });
  return out;
}

}  // namespace ombrisk::png
