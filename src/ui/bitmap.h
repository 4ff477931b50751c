// A decoded picture: 24-bit colour, rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kWhite{255, 255, 255};

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, Rgb fill = kWhite);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Outside the picture: black.
  Rgb Pixel(int x, int y) const;
  void SetPixel(int x, int y, Rgb colour);

  // Uncompressed BMP files of 24 or 32 bits per pixel, bottom-up or top-down.
  // False on anything else; `out` is then unchanged.
  static bool FromBmp(std::string_view bytes, Bitmap& out);
  // A 24-bit bottom-up BMP file.
  std::string ToBmp() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

}  // namespace korvane
