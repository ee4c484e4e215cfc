/*
 * Counts the distinct RGBA colours of the current document's image for the count_colors command.
 * The task decodes docId and copies the document's shared image pointer under the document mutex.
 * It replies "superseded" when there is no document or its id differs, and otherwise counts on the
 * blocking pool. Counting packs each pixel into a 32-bit key, with every fully transparent pixel
 * as 0, then radix-sorts the keys and counts the runs of equal values.
 */
#include "app/commands/count_colors.h"

#include <array>
#include <vector>

#include "app/commands/arguments.h"
#include "app/commands/image.h"

namespace ombrisk {

Result<CountColorsArgs> decode_count_colors(const Json& args) {
  ArgReader r("count_colors", args);
  CountColorsArgs out{r.u64("docId")};
  if (!r.ok()) return r.error();
  return out;
}

namespace {

// Least-significant-digit radix sort, one byte per pass: a 12-megapixel photo sorts in a fraction
// of what a comparison sort needs.
void radix_sort(std::vector<std::uint32_t>& keys) {
  std::vector<std::uint32_t> scratch(keys.size());
  for (int shift = 0; shift < 32; shift += 8) {
    // There are 257 slots because byte b is counted at index b+1, so the prefix sums leave at
    // index b the first output position of bucket b.
    std::array<std::size_t, 257> start{};
    for (std::uint32_t k : keys) ++start[((k >> shift) & 0xFF) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    // Keys are placed in input order within each bucket, which keeps each pass stable and lets the
    // earlier low-byte passes hold.
    for (std::uint32_t k : keys) scratch[start[(k >> shift) & 0xFF]++] = k;
    // After four passes, an even number of swaps, keys holds the fully sorted data.
    keys.swap(scratch);
  }
}

}  // namespace

std::uint64_t count_colors_blocking(const Pixels& pixels) {
  // Four bytes per pixel; trailing bytes short of a full pixel are ignored.
  const std::size_t n = pixels.size() / 4;
  // Zero pixels give 0 colours and one pixel gives 1, so the run count below can start at 1.
  if (n <= 1) return n;
  std::vector<std::uint32_t> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &pixels[4 * i];
    // Example: (10,20,30,0) and (0,0,0,0) both map to 0, while (1,2,3,255) becomes 0xFF030201.
    // Keys with nonzero alpha have a nonzero top byte, so they never collide with 0.
    keys[i] = p[3] == 0 ? 0u
                        : p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                              (std::uint32_t{p[3]} << 24);
  }
  radix_sort(keys);
  std::uint64_t count = 1;
  // Counts the positions where the value changes: sorted [0,0,5,5,9] gives 1+0+1+0+1 = 3.
  for (std::size_t i = 1; i < n; ++i) count += keys[i] != keys[i - 1];
  return count;
}

void count_colors_task(AppContext& ctx, const Call& call, Responder reply) {
  auto args = decode_count_colors(call.args);
  if (!args) return reply.error(args.error());
  std::shared_ptr<const Image> image;
  {
    // The lock is held only to copy the shared pointer; the copy keeps the image alive while
    // counting, even if the document is closed or replaced.
    std::lock_guard lock(ctx.state.document_mutex);
    const auto& doc = ctx.state.document;
    // A different document id means a newer image was opened or this one was closed since the call
    // was made.
    if (!doc || doc->id != args->doc_id) return reply.error("superseded");
    image = doc->image;
  }
  spawn_blocking(
      ctx.tasks, ctx.blocking, [image] { return count_colors_blocking(image->rgba); },
      [reply](Outcome<std::uint64_t> outcome) {
        if (!outcome.value) return reply.error(outcome.failure);
        reply.json(*outcome.value);
      });
}

}  // namespace ombrisk
