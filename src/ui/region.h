// The shape of a skinned window, computed from its background bitmap.
#pragma once

#include <vector>

#include "ui/bitmap.h"
#include "ui/geometry.h"

namespace korvane {

// Disjoint rectangles whose union is the window's shape.
using Region = std::vector<Rect>;

// The full bitmap minus every pixel of the key colour (the pixel at (1, 1))
// that lies within `border` pixels of an edge; the inner part is always kept.
Region RegionFromBitmap(const Bitmap& bitmap, int border);

bool RegionContains(const Region& region, int x, int y);

}  // namespace korvane
