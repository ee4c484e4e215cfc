#pragma once
// Joining raw deflate streams bit by bit into one: each stream but the last loses the final flag
// of its last block, so a decoder reads on into the next.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/image.h"

namespace ombrisk::png {

// A raw deflate stream: bytes, and the bits used in total (the last byte may be partly used).
// A stored block pads to a whole byte where it stands, so a part holding one must start on a byte.
struct BitPart {
  Bytes bytes;
  std::size_t bits = 0;
  bool has_stored = false;
};

// Where a complete raw deflate stream's last block starts (its final-flag bit) and where the
// stream ends, both in bits from the start; nothing when the stream is malformed or cut short.
struct LastBlock {
  std::size_t header_bit = 0;
  std::size_t end_bit = 0;
  bool has_stored = false;  // any stored block in the stream
};
std::optional<LastBlock> find_last_block(std::span<const std::uint8_t> stream);

// Appends `part` at bit `out_bits` of `out`; `out` is kept at whole bytes covering the bits. A part
// with stored blocks that would start inside a byte is put after an empty stored block, which
// brings the stream to a byte boundary; the stream before must not have ended.
void append_bits(Bytes& out, std::size_t& out_bits, const BitPart& part);

// The stream as a part to join before another: its final flag cleared, its padding dropped.
// Nothing when the stream cannot be walked.
std::optional<BitPart> as_inner_part(Bytes stream);

}  // namespace ombrisk::png
