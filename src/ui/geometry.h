#pragma once

namespace korvane {

// A rectangle in pixels: left and top inclusive, width and height >= 0.
struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  int Right() const { return left + width; }    // exclusive
  int Bottom() const { return top + height; }   // exclusive
  bool Contains(int x, int y) const { return x >= left && x < Right() && y >= top && y < Bottom(); }
  bool operator==(const Rect&) const = default;
};

}  // namespace korvane
