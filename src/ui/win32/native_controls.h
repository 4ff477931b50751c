// The native kinds: controls the renderer backs with a real child window. Each
// implemented kind is one row of a table (make the child, put the model into it,
// read the user's change back); a kind without a row is not shown yet.
#pragma once

#include <windows.h>

#include "ui/form.h"

namespace korvane {

struct NativeKind {
  ControlKind kind;
  // Makes the child window, hidden; the host then sets its place, visibility,
  // enabled state and font.
  HWND (*create)(HWND parent, const Control& control, int id);
  // Puts the control's model (text, check mark, rows, ...) into the child,
  // touching the child only where it differs.
  void (*sync)(HWND child, const Control& control);
  // A WM_COMMAND notification from the child: updates the model and returns true
  // when the user changed it (the host then runs onChange and onClick).
  bool (*command)(HWND child, Control& control, UINT code);
  // The rest is optional (null: the kind has no such message).
  // A WM_NOTIFY from the child, as `command`.
  bool (*notify)(HWND child, Control& control, const NMHDR& header) = nullptr;
  // Owner-drawn rows: their height in this font (WM_MEASUREITEM, which comes
  // while the child is being made, before it has its font), and one row drawn
  // in the child's font and the control's colour (WM_DRAWITEM).
  UINT (*measure)(HDC dc, HFONT font) = nullptr;
  void (*draw)(const DRAWITEMSTRUCT& item, const Control& control) = nullptr;
  // Rows a drop-down shows below the control: the child's window is that much
  // taller than the control's bounds (0: no drop-down).
  int dropRows = 0;
  // True while the child needs Esc itself (its drop-down is open), so the key
  // is not the form's.
  bool (*keepsEscape)(HWND child) = nullptr;
};

// The height of a child window with a drop-down: the combo takes the height
// it is given as field and open list together.
inline int DropDownHeight(const Rect& bounds, int rows) { return bounds.height * (1 + rows); }

// The row for a kind, or null when the kind has no native window yet.
const NativeKind* FindNativeKind(ControlKind kind);

}  // namespace korvane
