#include "engine/load/heif.h"

#include <atomic>
#include <mutex>

#include "engine/load/heif_probe_samples.h"
#include "platform/heif_decode.h"

namespace ombrisk {
namespace {

// A decoded RGBA buffer larger than this is refused before any pixel memory is taken.
constexpr std::uint64_t kMaxRgbaBytes = std::uint64_t{512} << 20;

// The process-wide decoder flags: written once by the probe, read freely afterwards.
std::atomic<bool> g_heic{false};
std::atomic<bool> g_avif{false};
std::once_flag g_probe_once;

bool decodes_8_by_8(std::span<const std::uint8_t> sample) {
  const HeifDecodeResult r = heif_decode_rgba(sample, kMaxRgbaBytes);
  return r.ok() && r->width == 8 && r->height == 8;
}

void probe_os_decoders() {
  const bool heic = decodes_8_by_8(heic_probe_sample());
  const bool avif = decodes_8_by_8(avif_probe_sample());
  g_heic.store(heic, std::memory_order_release);
  g_avif.store(avif, std::memory_order_release);
}

}  // namespace

void ensure_os_decoder_probe() { std::call_once(g_probe_once, probe_os_decoders); }

OsDecoderSupport os_decoder_support() {
  return {g_heic.load(std::memory_order_acquire), g_avif.load(std::memory_order_acquire)};
}

Result<OsDecoded> os_decode(std::span<const std::uint8_t> bytes) {
  HeifDecodeResult r = heif_decode_rgba(bytes, kMaxRgbaBytes);
  if (!r) return fail("The system couldn't " + r.error().failed_step + ": " + r.error().message);
  return OsDecoded{std::move(r->rgba), r->width, r->height};
}

}  // namespace ombrisk
