// Draws the parts of a form that are not native controls (background, images,
// labels, links, progress fills) into a device context, and keeps the GDI
// objects it needs (fonts, picture bitmaps) for reuse between paints.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "ui/form.h"
#include "ui/region.h"
#include "ui/win32/gdi.h"

namespace korvane {

COLORREF ToColorRef(Rgb colour);

// The logical height CreateFontW takes for a size in points at a vertical
// resolution in pixels per inch (negative: the character height without the
// internal leading, as point sizes are meant).
int FontHeight(int points, int pixelsPerInch);

// The DrawTextW flags for a label or link.
UINT TextFormat(const Control& control);

// The shape as a GDI region; an empty shape, or one without any area, gives no
// region, which makes the window rectangular.
UniqueRegion MakeRegion(const Region& region);

class Painter {
 public:
  Painter() = default;
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Paints the form at the DC's origin: background first, then every visible
  // control that is not native, in creation order so later ones lie on top.
  void Paint(HDC dc, const Form& form);

  // A font for `font` at the DC's resolution, owned by the painter; null when the
  // system refuses one.
  HFONT FontFor(HDC dc, const Font& font);

  // The picture as a GDI bitmap, owned by the painter. Pictures are immutable
  // once shared, so one bitmap serves every control showing the same object; it
  // is rebuilt when that object is gone and the address is reused.
  HBITMAP BitmapFor(const std::shared_ptr<const Bitmap>& picture);

  // The first icon of a file, or the system's generic program icon (shell32's
  // icon 2) when the file has none or is empty; owned by the painter, kept
  // per file so a repaint does not read the file again.
  HICON IconFor(const std::string& file);

  std::size_t CachedFonts() const { return fonts_.size(); }
  std::size_t CachedPictures() const { return pictures_.size(); }

 private:
  struct FontKey {
    std::string face;
    int height;
    bool bold;
    bool underline;
    auto operator<=>(const FontKey&) const = default;
  };
  struct Picture {
    std::weak_ptr<const Bitmap> source;
    UniqueBitmap bitmap;
  };

  void DropUnusedPictures();

  std::map<FontKey, UniqueFont> fonts_;
  std::map<const Bitmap*, Picture> pictures_;
  std::map<std::string, UniqueIcon> icons_;
};

}  // namespace korvane
