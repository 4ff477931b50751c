#include "ui/region.h"

#include <algorithm>

namespace korvane {

Region RegionFromBitmap(const Bitmap& bitmap, int border) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  Region region;
  if (bitmap.Empty()) return region;
  border = std::clamp(border, 0, std::min(w, h));
  const Rgb key = bitmap.Pixel(1, 1);
  const auto inBand = [&](int x, int y) {
    return y < border || y >= h - border || x < border || x >= w - border;
  };
  // One rectangle per run of kept pixels in a row; equal runs of consecutive
  // rows are merged so a plain window is a handful of rectangles.
  std::vector<std::pair<int, int>> previous, runs;
  std::vector<std::size_t> open;  // index in `region` of each previous run
  for (int y = 0; y < h; ++y) {
    runs.clear();
    for (int x = 0; x < w;) {
      const auto kept = [&](int px) { return !inBand(px, y) || !(bitmap.Pixel(px, y) == key); };
      if (!kept(x)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && kept(x)) ++x;
      runs.emplace_back(start, x);
    }
    std::vector<std::size_t> nowOpen;
    if (runs == previous) {
      for (std::size_t index : open) ++region[index].height;
      nowOpen = open;
    } else {
      for (const auto& [start, end] : runs) {
        nowOpen.push_back(region.size());
        region.push_back(Rect{start, y, end - start, 1});
      }
    }
    previous = runs;
    open = std::move(nowOpen);
  }
  return region;
}

bool RegionContains(const Region& region, int x, int y) {
  return std::any_of(region.begin(), region.end(), [&](const Rect& r) { return r.Contains(x, y); });
}

}  // namespace korvane
