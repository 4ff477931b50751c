// Owners for GDI handles (objects, memory DCs) and a scope that keeps an object
// selected into a DC, built on the platform's HandleOwner.
#pragma once

#include <windows.h>

#include "platform/win32/handles.h"

namespace korvane {

namespace handle_traits {

template <typename H>
struct GdiObject {
  using Handle = H;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::DeleteObject(h); }
};

struct MemoryDc {
  using Handle = HDC;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::DeleteDC(h); }
};

struct Icon {
  using Handle = HICON;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::DestroyIcon(h); }
};

struct Menu {
  using Handle = HMENU;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::DestroyMenu(h); }
};

}  // namespace handle_traits

using UniqueFont = HandleOwner<handle_traits::GdiObject<HFONT>>;
using UniqueBitmap = HandleOwner<handle_traits::GdiObject<HBITMAP>>;
using UniqueBrush = HandleOwner<handle_traits::GdiObject<HBRUSH>>;
using UniqueRegion = HandleOwner<handle_traits::GdiObject<HRGN>>;
using UniqueMemoryDc = HandleOwner<handle_traits::MemoryDc>;
using UniqueIcon = HandleOwner<handle_traits::Icon>;
using UniqueMenu = HandleOwner<handle_traits::Menu>;

// Selects an object into a DC and puts the previous one back at the end, so the
// object can be deleted afterwards (a selected object cannot be).
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept
      : dc_(dc), previous_(object ? ::SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (previous_) ::SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace korvane
