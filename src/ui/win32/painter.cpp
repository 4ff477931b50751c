/*
 * Paints the form's non-native controls onto a device context and caches GDI objects across
 * paints. Fonts are keyed by face, pixel height, bold and underline; bitmaps by the Bitmap's
 * address with a weak reference; icons by file name. Paint fills the background, then draws
 * images, labels, links and progress fills in form order, and finally drops bitmaps whose source
 * has gone.
 */
#include "ui/win32/painter.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/win32/wide.h"

namespace korvane {

namespace {

RECT ToRect(const Rect& r) { return RECT{r.left, r.top, r.Right(), r.Bottom()}; }

void FillSolid(HDC dc, const RECT& rect, Rgb colour) {
  UniqueBrush brush(::CreateSolidBrush(ToColorRef(colour)));
  if (brush) ::FillRect(dc, &rect, brush.Get());
}

}  // namespace

// Converts the model's colour to a GDI COLORREF.
COLORREF ToColorRef(Rgb colour) { return RGB(colour.r, colour.g, colour.b); }

// Turns points into a negative pixel height, which CreateFontW reads as the character height. For
// example, 10 points at 96 dpi gives -13.
int FontHeight(int points, int pixelsPerInch) { return -::MulDiv(points, pixelsPerInch, 72); }

UINT TextFormat(const Control& control) {
  UINT format = DT_NOPREFIX;
  switch (control.align) {
    case Align::Left:
      format |= DT_LEFT;
      break;
    case Align::Center:
      format |= DT_CENTER;
      break;
    case Align::Right:
      format |= DT_RIGHT;
      break;
  }
  // Wrapped text starts at the top; a single line sits in the middle of its
  // box, which is what centres a caption over a button picture.
  format |= control.wordWrap ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
  if (control.pathEllipsis) format |= DT_PATH_ELLIPSIS;
  return format;
}

// Joins the non-empty rectangles into one region. Any GDI failure, or a union with nothing in it,
// returns an empty result.
UniqueRegion MakeRegion(const Region& region) {
  UniqueRegion shape(::CreateRectRgn(0, 0, 0, 0));
  if (!shape) return {};
  for (const Rect& r : region) {
    if (r.width <= 0 || r.height <= 0) continue;
    UniqueRegion part(::CreateRectRgn(r.left, r.top, r.Right(), r.Bottom()));
    if (!part || ::CombineRgn(shape.Get(), shape.Get(), part.Get(), RGN_OR) == ERROR) return {};
  }
  RECT box;
  if (::GetRgnBox(shape.Get(), &box) == NULLREGION) return {};
  return shape;
}

// The key uses the pixel height for this DC, so the same Font on a device with a different dpi
// gets its own HFONT. The cache keeps ownership of the returned handle.
HFONT Painter::FontFor(HDC dc, const Font& font) {
  FontKey key{font.face, FontHeight(font.points, ::GetDeviceCaps(dc, LOGPIXELSY)), font.bold,
              font.underline};
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.Get();
  std::wstring face = ToWide(font.face);
  // The face ends at the first NUL and at LF_FACESIZE - 1 characters, the longest name a LOGFONT
  // holds.
  face = face.substr(0, std::min(face.find(L'\0'), std::size_t{LF_FACESIZE - 1}));
  UniqueFont made(::CreateFontW(key.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE,
                                font.underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
  if (!made) return nullptr;
  HFONT result = made.Get();
  fonts_.emplace(std::move(key), std::move(made));
  return result;
}

HBITMAP Painter::BitmapFor(const std::shared_ptr<const Bitmap>& picture) {
  if (!picture || picture->Empty()) return nullptr;
  // operator[] creates the entry, which is erased again if the bitmap cannot be made. The weak
  // source guards against a new Bitmap reusing the address of a freed one.
  Picture& entry = pictures_[picture.get()];
  if (entry.bitmap && !entry.source.expired()) return entry.bitmap.Get();

  const int width = picture->Width();
  const int height = picture->Height();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from the top, like Bitmap
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap made(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!made || !bits) {
    pictures_.erase(picture.get());
    return nullptr;
  }
  auto* out = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = picture->Pixel(x, y);
      *out++ = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
  ::GdiFlush();
  entry.source = picture;
  entry.bitmap = std::move(made);
  return entry.bitmap.Get();
}

HICON Painter::IconFor(const std::string& file) {
  // Even a file that yielded no icon is stored, so it is not looked up again until the cache is
  // cleared.
  if (auto it = icons_.find(file); it != icons_.end()) return it->second.Get();
  UniqueIcon icon;
  std::wstring path;
  if (!file.empty() && ToWideArg(file, path)) {
    HICON large = nullptr;
    if (::ExtractIconExW(path.c_str(), 0, &large, nullptr, 1) > 0) icon.Reset(large);
  }
  if (!icon) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    // A zero or too-long system path skips the fallback icon.
    if (length > 0 && length < MAX_PATH) {
      const std::wstring shell32 = std::wstring(system, length) + L"\\shell32.dll";
      HICON large = nullptr;
      if (::ExtractIconExW(shell32.c_str(), 2, &large, nullptr, 1) > 0) icon.Reset(large);
    }
  }
  // A few files per window at most; a long walk through the list is bounded too.
  if (icons_.size() >= 64) icons_.clear();
  HICON result = icon.Get();
  icons_.emplace(file, std::move(icon));
  return result;
}

// Removes bitmaps whose Bitmap no longer exists, so the cache does not grow with pictures the form
// has let go.
void Painter::DropUnusedPictures() {
  std::erase_if(pictures_, [](const auto& entry) { return entry.second.source.expired(); });
}

void Painter::Paint(HDC dc, const Form& form) {
  FillSolid(dc, RECT{0, 0, form.Width(), form.Height()}, form.background);
  UniqueMemoryDc source(::CreateCompatibleDC(dc));
  // SaveDC and RestoreDC undo the background mode, text colour and selections made while painting.
  const int savedDc = ::SaveDC(dc);
  ::SetBkMode(dc, TRANSPARENT);

  for (const auto& owned : form.Controls()) {
    const Control& control = *owned;
    // Kinds for which IsNativeKind is true are skipped, as are hidden controls and empty boxes.
    if (!control.visible || IsNativeKind(control.kind)) continue;
    const Rect& b = control.bounds;
    if (b.width <= 0 || b.height <= 0) continue;
    switch (control.kind) {
      case ControlKind::Image: {
        // The icon is drawn at its own size over a box filled with the form's background.
        if (control.fileIcon) {
          FillSolid(dc, ToRect(b), form.background);
          if (HICON icon = IconFor(control.iconFile))
            ::DrawIconEx(dc, b.left, b.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
          break;
        }
        HBITMAP bitmap = BitmapFor(control.picture);
        if (!bitmap || !source) break;
        // Natural size, cut to the control's box.
        const int w = std::min(b.width, control.picture->Width());
        const int h = std::min(b.height, control.picture->Height());
        SelectedObject selected(source.Get(), bitmap);
        ::BitBlt(dc, b.left, b.top, w, h, source.Get(), 0, 0, SRCCOPY);
        break;
      }
      case ControlKind::Label:
      case ControlKind::Link: {
        if (control.text.empty()) break;
        SelectedObject font(dc, FontFor(dc, control.font));
        ::SetTextColor(dc, ToColorRef(control.colour));
        RECT box = ToRect(b);
        std::wstring text = ToWide(control.text);
        // The fits test measures a candidate in the selected font against the box width. Wrapped
        // text skips the shortening.
        if (control.folderEllipsis && !control.wordWrap) {
          const auto fits = [&](std::string_view candidate) {
            const std::wstring wide = ToWide(candidate);
            SIZE size{};
            return ::GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size) &&
                   size.cx <= b.width;
          };
          text = ToWide(ShortenFolderPath(control.text, fits));
        }
        ::DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box, TextFormat(control));
        break;
      }
      case ControlKind::ProgressFill: {
        // For example, a fillWidth of 150 in a box 100 wide fills 100, and a negative width fills
        // nothing.
        const int w = std::clamp(control.fillWidth, 0, b.width);
        if (w > 0) FillSolid(dc, RECT{b.left, b.top, b.left + w, b.Bottom()}, control.fillColour);
        break;
      }
      default:
        break;
    }
  }
  ::RestoreDC(dc, savedDc);
  DropUnusedPictures();
}

}  // namespace korvane
