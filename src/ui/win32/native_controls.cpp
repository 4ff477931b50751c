#include "ui/win32/native_controls.h"

#include <string>

#include "platform/win32/wide.h"

namespace korvane {

namespace {

std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

void SyncText(HWND window, const std::string& text) {
  const std::wstring wide = ToWide(text);
  if (WindowText(window) != wide) ::SetWindowTextW(window, wide.c_str());
}

HWND MakeChild(const wchar_t* className, DWORD style, HWND parent, const Control& control, int id) {
  const Rect& b = control.bounds;
  return ::CreateWindowExW(0, className, ToWide(control.text).c_str(), WS_CHILD | style, b.left,
                           b.top, b.width, b.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr);
}

// Check box: a button that toggles its own mark; the model follows the mark.
HWND CreateCheckBox(HWND parent, const Control& control, int id) {
  return MakeChild(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, parent, control, id);
}

void SyncCheckBox(HWND child, const Control& control) {
  SyncText(child, control.text);
  const WPARAM state = control.checked ? BST_CHECKED : BST_UNCHECKED;
  if (static_cast<WPARAM>(::SendMessageW(child, BM_GETCHECK, 0, 0)) != state)
    ::SendMessageW(child, BM_SETCHECK, state, 0);
}

bool CheckBoxCommand(HWND child, Control& control, UINT code) {
  if (code != BN_CLICKED) return false;
  const bool checked = ::SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked == control.checked) return false;
  control.checked = checked;
  return true;
}

// List view, check list, text box, fixed list, date and time pickers and the
// media panel get their rows here as their windows are built.
constexpr NativeKind kKinds[] = {
    {ControlKind::CheckBox, CreateCheckBox, SyncCheckBox, CheckBoxCommand},
};

}  // namespace

const NativeKind* FindNativeKind(ControlKind kind) {
  for (const NativeKind& row : kKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

}  // namespace korvane
