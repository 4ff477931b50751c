#include "ui/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace korvane {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// Larger than any picture the program draws; keeps width * height well inside
// an int and refuses absurd headers before any arithmetic on them.
constexpr std::int64_t kMaxSide = 32767;

std::uint16_t U16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t U32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(U16(bytes, at)) | static_cast<std::uint32_t>(U16(bytes, at + 2))
                                                          << 16;
}

std::int32_t I32(std::string_view bytes, std::size_t at) {
  return static_cast<std::int32_t>(U32(bytes, at));
}

void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xffff));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

Bitmap::Bitmap(int width, int height, Rgb fill) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

Rgb Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgb{};
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

void Bitmap::SetPixel(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
          static_cast<std::size_t>(x)] = colour;
}

bool Bitmap::FromBmp(std::string_view bytes, Bitmap& out) {
  // Every offset below is checked against the buffer in 64-bit arithmetic
  // before it is read: resources and skin files may be damaged or hostile.
  const std::uint64_t size = bytes.size();
  if (size < kFileHeaderSize + kInfoHeaderSize) return false;
  if (bytes[0] != 'B' || bytes[1] != 'M') return false;
  const std::uint64_t fileSize = U32(bytes, 2);
  const std::uint64_t dataOffset = U32(bytes, 10);

  const std::uint64_t infoSize = U32(bytes, 14);
  // BITMAPINFOHEADER and its later extensions (V2 to V5); the old 12-byte
  // core header has 16-bit sizes and is not used by any current writer.
  if (infoSize < kInfoHeaderSize || kFileHeaderSize + infoSize > size) return false;
  const std::int64_t width = I32(bytes, 18);
  const std::int64_t rawHeight = I32(bytes, 22);
  const std::uint16_t planes = U16(bytes, 26);
  const std::uint16_t bitCount = U16(bytes, 28);
  const std::uint32_t compression = U32(bytes, 30);
  const std::uint64_t imageSize = U32(bytes, 34);
  const std::uint64_t coloursUsed = U32(bytes, 46);

  if (planes != 1) return false;
  if (bitCount != 24 && bitCount != 32) return false;
  if (compression != 0) return false;  // BI_RGB only
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -rawHeight : rawHeight;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;

  // An optional colour table may sit between the header and the pixels.
  if (coloursUsed > (std::uint64_t{1} << 24)) return false;
  const std::uint64_t tableEnd = kFileHeaderSize + infoSize + coloursUsed * 4;
  if (dataOffset < tableEnd || dataOffset > size) return false;

  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
  const std::uint64_t dataSize = stride * static_cast<std::uint64_t>(height);
  if (dataSize > size - dataOffset) return false;
  // Writers may leave these two at zero; when set they must agree with the rest.
  if (imageSize != 0 && imageSize < dataSize) return false;
  if (fileSize != 0 && (fileSize > size || fileSize < dataOffset + dataSize)) return false;

  Bitmap decoded(static_cast<int>(width), static_cast<int>(height));
  const std::size_t step = bitCount / 8;
  for (std::int64_t row = 0; row < height; ++row) {
    const std::int64_t y = topDown ? row : height - 1 - row;
    auto at = static_cast<std::size_t>(dataOffset + stride * static_cast<std::uint64_t>(row));
    for (std::int64_t x = 0; x < width; ++x, at += step) {
      // Stored as blue, green, red (and an unused fourth byte at 32 bits).
      decoded.SetPixel(
          static_cast<int>(x), static_cast<int>(y),
          Rgb{static_cast<std::uint8_t>(bytes[at + 2]), static_cast<std::uint8_t>(bytes[at + 1]),
              static_cast<std::uint8_t>(bytes[at])});
    }
  }
  out = std::move(decoded);
  return true;
}

std::string Bitmap::ToBmp() const {
  // No BMP reader accepts a picture without pixels; give nothing rather than
  // a file that cannot be read back.
  if (Empty()) return {};
  const std::uint32_t stride = (static_cast<std::uint32_t>(width_) * 3 + 3) & ~std::uint32_t{3};
  const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(height_);
  const std::uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize;

  std::string out;
  out.reserve(dataOffset + dataSize);
  out += "BM";
  Put32(out, dataOffset + dataSize);
  Put32(out, 0);  // reserved
  Put32(out, dataOffset);
  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<std::uint32_t>(width_));
  Put32(out, static_cast<std::uint32_t>(height_));  // positive: bottom-up
  Put16(out, 1);                                    // planes
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, dataSize);
  Put32(out, 2835);  // 72 dots per inch
  Put32(out, 2835);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // colours important
  const std::size_t padding = stride - static_cast<std::uint32_t>(width_) * 3;
  for (int y = height_ - 1; y >= 0; --y) {
    for (int x = 0; x < width_; ++x) {
      const Rgb pixel = Pixel(x, y);
      out += static_cast<char>(pixel.b);
      out += static_cast<char>(pixel.g);
      out += static_cast<char>(pixel.r);
    }
    out.append(padding, '\0');
  }
  return out;
}

}  // namespace korvane
