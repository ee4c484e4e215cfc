// Walks deflate blocks without producing output: only the block boundaries are wanted.
#include "engine/png/deflate_join.h"

#include <array>

namespace ombrisk::png {
namespace {

// Reads a byte span as a little-endian bit stream, bit 0 of each byte first, the way deflate packs
// its bits. Reading past the end sets a sticky failure flag and returns zero bits instead of
// stopping, so callers check ok() after a batch of reads.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }

  unsigned bit() {
    if (pos_ >= data_.size() * 8) {
      ok_ = false;
      return 0;
    }
    const unsigned b = (data_[pos_ / 8] >> (pos_ % 8)) & 1u;
    ++pos_;
    return b;
  }

  // `n` bits, least significant first (n <= 16).
  unsigned bits(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) v |= bit() << i;
    return v;
  }

  // Stored-block lengths start on the next byte boundary; a position already on a boundary is left
  // unchanged.
  void skip_to_byte() { pos_ = (pos_ + 7) / 8 * 8; }

  bool skip_bytes(std::size_t n) {
    // Fails without moving when fewer than n whole bytes remain.
    if (pos_ / 8 + n > data_.size()) return ok_ = false;
    pos_ += n * 8;
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// A canonical Huffman code: how many codes of each length and the symbols in code order.
struct Huffman {
  // count[len] is how many codes have length len. count[0] counts unused symbols, and decoding
  // never consults it.
  std::array<std::uint16_t, 16> count{};
  std::array<std::uint16_t, 288> symbol{};

  // False when the lengths over-subscribe the code.
  bool build(const std::uint8_t* lengths, unsigned n) {
    count.fill(0);
    for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
    // `left` tracks how many codes of the current length are still free: it doubles at each length
    // and loses those already used. A negative value means the code is over-subscribed; incomplete
    // codes are accepted.
    int left = 1;
    for (unsigned len = 1; len < 16; ++len) {
      left = left * 2 - count[len];
      if (left < 0) return false;
    }
    std::array<std::uint16_t, 16> offset{};
    // offset[len] is where symbols of length len begin in `symbol`. All shorter codes come first,
    // and symbols keep ascending order within a length, which matches canonical code assignment.
    for (unsigned len = 1; len < 15; ++len) offset[len + 1] = offset[len] + count[len];
    for (unsigned s = 0; s < n; ++s) {
      if (lengths[s]) symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    return true;
  }

  // The next symbol, or -1 for a code that is not in the table.
  int decode(BitReader& in) const {
    // The code is read one bit at a time, first bit as its most significant. `first` is the
    // smallest code of the current length, and `index` counts the symbols taken by shorter codes.
    // A code within count[len] of first selects symbol[index + code − first].
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len < 16; ++len) {
      code |= static_cast<int>(in.bit());
      const int n = count[len];
      if (code - first < n) return symbol[static_cast<std::size_t>(index + code - first)];
      index += n;
      first = (first + n) << 1;
      code <<= 1;
      if (!in.ok()) return -1;
    }
    return -1;
  }
};

// Extra bits for length codes 257 to 285; code 285 stands for length 258 and takes no extra bits.
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

bool skip_symbols(BitReader& in, const Huffman& lit, const Huffman& dist) {
  while (in.ok()) {
    const int s = lit.decode(in);
    if (s < 0 || s > 285) return false;
    if (s == 256) return true;
    if (s < 256) continue;
    // Only bit counts matter here, since lengths and distances are skipped rather than resolved,
    // so no history or output is kept.
    in.bits(kLengthExtra[static_cast<std::size_t>(s - 257)]);
    const int d = dist.decode(in);
    // Distance codes 30 and 31 exist in the fixed table but are rejected when they occur in data.
    if (d < 0 || d > 29) return false;
    // Distance codes 0 to 3 have no extra bits; from 4 on, each pair of codes adds one more, so
    // code 10 reads 4 bits.
    in.bits(d < 4 ? 0u : static_cast<unsigned>(d / 2 - 1));
  }
  return false;
}

bool fixed_codes(Huffman& lit, Huffman& dist) {
  std::array<std::uint8_t, 288> l{};
  for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  std::array<std::uint8_t, 30> d{};
  d.fill(5);
  return lit.build(l.data(), 288) && dist.build(d.data(), 30);
}

bool dynamic_codes(BitReader& in, Huffman& lit, Huffman& dist) {
  // The order in which code-length code lengths are sent; any that are not sent stay 0.
  static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
  // Each count is stored minus a base, so a 5-bit field of 29 gives 286 literal/length codes.
  const unsigned nlen = in.bits(5) + 257, ndist = in.bits(5) + 1, ncode = in.bits(4) + 4;
  if (nlen > 286 || ndist > 30) return false;
  std::array<std::uint8_t, 19> code_lengths{};
  for (unsigned i = 0; i < ncode; ++i)
    code_lengths[kOrder[i]] = static_cast<std::uint8_t>(in.bits(3));
  Huffman lencode;
  if (!lencode.build(code_lengths.data(), 19)) return false;
  // 316 is 286 + 30, the largest combined count. Both tables are read as one sequence because a
  // repeat may cross from one into the other.
  std::array<std::uint8_t, 316> lengths{};
  for (unsigned at = 0; at < nlen + ndist;) {
    const int s = lencode.decode(in);
    if (s < 0) return false;
    if (s < 16) {
      lengths[at++] = static_cast<std::uint8_t>(s);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat = 0;
    if (s == 16) {
      // Code 16 repeats the previous length, so it cannot come first.
      if (at == 0) return false;
      value = lengths[at - 1];
      repeat = 3 + in.bits(2);
    } else {
      // Code 17 repeats zero 3 to 10 times and code 18 repeats zero 11 to 138 times; value stays 0
      // for both.
      repeat = s == 17 ? 3 + in.bits(3) : 11 + in.bits(7);
    }
    // A repeat that runs past the declared count makes the stream malformed.
    if (at + repeat > nlen + ndist) return false;
    while (repeat--) lengths[at++] = value;
  }
  // in.ok() catches a stream that ran out of bits while lengths were read, because failed reads
  // quietly yield zeros.
  return in.ok() && lit.build(lengths.data(), nlen) && dist.build(lengths.data() + nlen, ndist);
}

}  // namespace

// Walks every block from the start and rebuilds the codes for each one. Each block's header
// position is recorded before it is read, so the last block's final-flag position is known once
// that flag reads as set.
std::optional<LastBlock> find_last_block(std::span<const std::uint8_t> stream) {
  BitReader in(stream);
  Huffman lit, dist;
  bool stored = false;
  while (true) {
    const std::size_t header = in.position();
    const unsigned final_block = in.bit();
    const unsigned type = in.bits(2);
    if (!in.ok()) return std::nullopt;
    if (type == 0) {
      stored = true;
      in.skip_to_byte();
      const unsigned len = in.bits(16), nlen = in.bits(16);
      // len and nlen must be one's complements of each other, and the payload bytes are skipped
      // without being read.
      if (!in.ok() || (len ^ 0xffffu) != nlen || !in.skip_bytes(len)) return std::nullopt;
    } else if (type == 1 || type == 2) {
      const bool built = type == 1 ? fixed_codes(lit, dist) : dynamic_codes(in, lit, dist);
      if (!built || !skip_symbols(in, lit, dist)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (!in.ok()) return std::nullopt;
    // end_bit sits just after the end-of-block code or the stored payload, so padding bits after
    // it are not counted.
    if (final_block) return LastBlock{header, in.position(), stored};
  }
}

void append_bits(Bytes& out, std::size_t& out_bits, const BitPart& part) {
  // A stored block in a part is byte-aligned relative to the part's own start, so the part has to
  // begin on a byte boundary of `out` as well.
  if (part.has_stored && out_bits % 8 != 0) {
    // Block header 000 (not final, stored), padding to the byte, then length 0 and its complement.
    out_bits = (out_bits + 3 + 7) / 8 * 8;
    out.resize(out_bits / 8);
    out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
    out_bits += 32;
  }
  // Each part byte is split across two output bytes: its low bits fill the free high bits of
  // out.back(), and its high bits start a new byte. This relies on those free bits being zero.
  const unsigned shift = out_bits % 8;
  if (shift == 0) {
    out.insert(out.end(), part.bytes.begin(), part.bytes.end());
  } else {
    for (std::uint8_t b : part.bytes) {
      out.back() |= static_cast<std::uint8_t>(b << shift);
      out.push_back(static_cast<std::uint8_t>(b >> (8 - shift)));
    }
  }
  out_bits += part.bits;
  // Drops the spare byte the shift loop may push past the last used bit, keeping `out` at
  // ceil(out_bits/8) bytes.
  out.resize((out_bits + 7) / 8);
}

std::optional<BitPart> as_inner_part(Bytes stream) {
  const auto last = find_last_block(stream);
  if (!last) return std::nullopt;
  // Clears the last block's final flag so a decoder continues into the next part.
  stream[last->header_bit / 8] &= static_cast<std::uint8_t>(~(1u << (last->header_bit % 8)));
  // Cuts any padding or trailing bytes that follow the last block.
  stream.resize((last->end_bit + 7) / 8);
  // Bits past the end would be ORed into the next part.
  if (const unsigned used = last->end_bit % 8)
    stream.back() &= static_cast<std::uint8_t>((1u << used) - 1);
  return BitPart{std::move(stream), last->end_bit, last->has_stored};
}

}  // namespace ombrisk::png
