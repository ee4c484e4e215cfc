// GIF through giflib: the first frame only, placed on the logical screen, transparent around it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/c_ptr.h"
#include "engine/load/decoders.h"

namespace ombrisk {
namespace {

// A read cursor over the file in memory for giflib's input callback.
struct GifSource {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
};

// A negative length counts as zero. Near the end of the data fewer bytes than asked are copied,
// and the return value is the number copied.
int read_data(GifFileType* gif, GifByteType* out, int length) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                              src->data.size() - src->pos);
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

// The deleter for CPtr; the error code from closing is discarded.
void close_gif(GifFileType* gif) {
  int error = 0;
  DGifCloseFile(gif, &error);
}

// A null text from GifErrorString falls back to a generic message.
std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text ? text : "Invalid GIF data";
}

// index stays −1 until a graphic control block sets it, and only on decides whether it is used.
struct Transparency {
  bool on = false;
  int index = -1;
};

}  // namespace

Result<Decoded> decode_gif(std::span<const std::uint8_t> file, std::uint64_t memory_limit) {
  GifSource src{file, 0};
  int error = 0;
  CPtr<GifFileType, close_gif> gif(DGifOpen(&src, read_data, &error));
  if (!gif) return fail(gif_error(error));

  Transparency transparency;
  // Records are read up to the first image descriptor. Each extension's sub-blocks are drained so
  // that the next record type is read from the right place, and a terminator before any image is
  // an error.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return fail(gif_error(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return fail("The GIF holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
        return fail(gif_error(gif->Error));
      // The graphic control block before the first image says which index is transparent.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        transparency.on = (block[1] & 1) != 0;
        transparency.index = block[4];
      }
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
          return fail(gif_error(gif->Error));
      continue;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fail(gif_error(gif->Error));

  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0)
    return fail("Invalid GIF frame");
  // The screen grows to hold a first frame that reaches past it.
  const std::uint32_t width =
      static_cast<std::uint32_t>(std::max<int>(gif->SWidth, frame.Left + frame.Width));
  const std::uint32_t height =
      static_cast<std::uint32_t>(std::max<int>(gif->SHeight, frame.Top + frame.Height));
  if (width == 0 || height == 0) return fail("The GIF image is empty");
  if (auto limit = check_decode_limit(width, height, 4, memory_limit); !limit)
    return fail(limit.error());

  // The frame's local colour map takes precedence over the global one.
  const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  // has_alpha is set whenever part of the canvas lies outside the frame, and those pixels stay
  // transparent because the buffer starts all zero.
  const bool covers = frame.Left == 0 && frame.Top == 0 &&
                      static_cast<std::uint32_t>(frame.Width) == width &&
                      static_cast<std::uint32_t>(frame.Height) == height;

  Decoded out;
  out.width = width;
  out.height = height;
  out.has_alpha = transparency.on || !covers;
  out.rgba.assign(std::size_t{width} * height * 4, 0);

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  auto put_row = [&](int row) {
    std::uint8_t* dst =
        out.rgba.data() + (std::size_t(frame.Top + row) * width + std::size_t(frame.Left)) * 4;
    for (int x = 0; x < frame.Width; ++x, dst += 4) {
      const int index = line[static_cast<std::size_t>(x)];
      if (transparency.on && index == transparency.index) continue;  // stays 0, 0, 0, 0
      // An index with no colour map entry leaves the pixel black but opaque.
      if (colors && index < colors->ColorCount) {
        const GifColorType& c = colors->Colors[index];
        dst[0] = c.Red, dst[1] = c.Green, dst[2] = c.Blue;
      }
      dst[3] = 255;
    }
  };
  auto read_row = [&](int row) {
    // A zero-width frame reads no lines but still calls put_row, which then writes nothing.
    if (frame.Width > 0 && DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
      return false;
    put_row(row);
    return true;
  };
  // Interlaced rows arrive in four passes: every 8th row from 0, every 8th from 4, every 4th from
  // 2, then every 2nd from 1. For a height of 10 the rows come in the order 0, 8, 4, 2, 6, 1, 3,
  // 5, 7, 9.
  if (frame.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int row = kStart[pass]; row < frame.Height; row += kStep[pass])
        if (!read_row(row)) return fail(gif_error(gif->Error));
  } else {
    for (int row = 0; row < frame.Height; ++row)
      if (!read_row(row)) return fail(gif_error(gif->Error));
  }
  return out;
}

}  // namespace ombrisk
