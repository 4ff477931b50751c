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
};

// The row for a kind, or null when the kind has no native window yet.
const NativeKind* FindNativeKind(ControlKind kind);

}  // namespace korvane
