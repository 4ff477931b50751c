#include "ui/win32/native_controls.h"

#include <commctrl.h>

#include <algorithm>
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

// Check list: a list view with check boxes inside a small container window.
// The container exists because the list view reports through WM_NOTIFY, and the
// form's window listens to WM_COMMAND only: it turns the user's changes into one
// WM_COMMAND with kCheckListChanged.
constexpr UINT kCheckListChanged = 1;
constexpr const wchar_t* kCheckListClass = L"KorvaneCheckList";
// Set on the container while the model is being put into the list, so the list's
// own change notices are not taken for the user's.
constexpr const wchar_t* kSyncingProp = L"KorvaneSyncing";

HWND ListOf(HWND container) { return ::GetWindow(container, GW_CHILD); }

void FitList(HWND container) {
  const HWND list = ListOf(container);
  if (!list) return;
  RECT client;
  ::GetClientRect(container, &client);
  ::MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
  RECT inner;
  ::GetClientRect(list, &inner);
  ListView_SetColumnWidth(list, 0, inner.right > 0 ? inner.right : client.right);
}

LRESULT CALLBACK CheckListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      RECT client;
      ::GetClientRect(hwnd, &client);
      const HWND list = ::CreateWindowExW(
          WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
              LVS_SHOWSELALWAYS,
          0, 0, client.right, client.bottom, hwnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
      if (!list) return -1;
      ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH;
      column.cx = client.right;
      ListView_InsertColumn(list, 0, &column);
      FitList(hwnd);
      return 0;
    }
    case WM_SIZE:
      FitList(hwnd);
      return 0;
    case WM_SETFONT:
      if (const HWND list = ListOf(hwnd)) ::SendMessageW(list, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code != LVN_ITEMCHANGED || ::GetPropW(hwnd, kSyncingProp)) break;
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      if (!(change->uChanged & LVIF_STATE)) break;
      const UINT was = change->uOldState, now = change->uNewState;
      const bool checkChanged = (was & LVIS_STATEIMAGEMASK) != (now & LVIS_STATEIMAGEMASK);
      // Moving the selection also deselects the old row first: wait for the new one.
      const bool selected = (now & LVIS_SELECTED) && !(was & LVIS_SELECTED);
      if (checkChanged || selected) {
        const int id = ::GetDlgCtrlID(hwnd);
        ::SendMessageW(::GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, kCheckListChanged),
                       reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterCheckListClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = CheckListProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kCheckListClass;
    return ::RegisterClassExW(&windowClass) != 0 ||
           ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

HWND CreateCheckList(HWND parent, const Control& control, int id) {
  if (!RegisterCheckListClass()) return nullptr;
  const Rect& b = control.bounds;
  return ::CreateWindowExW(0, kCheckListClass, L"", WS_CHILD | WS_CLIPCHILDREN, b.left, b.top,
                           b.width, b.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr);
}

std::wstring ItemText(HWND list, int index) {
  wchar_t buffer[512] = {};
  ListView_GetItemText(list, index, 0, buffer, 512);
  return buffer;
}

bool ItemChecked(const Control& control, std::size_t i) {
  return i < control.itemChecked.size() && control.itemChecked[i];
}

void SyncCheckList(HWND container, const Control& control) {
  const HWND list = ListOf(container);
  if (!list) return;
  ::SetPropW(container, kSyncingProp, reinterpret_cast<HANDLE>(1));
  const int count = static_cast<int>(control.items.size());
  bool same = ListView_GetItemCount(list) == count;
  for (int i = 0; same && i < count; ++i)
    same = ItemText(list, i) == ToWide(control.items[static_cast<std::size_t>(i)]);
  if (!same) {
    ListView_DeleteAllItems(list);
    for (int i = 0; i < count; ++i) {
      std::wstring text = ToWide(control.items[static_cast<std::size_t>(i)]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = text.data();
      ListView_InsertItem(list, &item);
    }
  }
  for (int i = 0; i < count; ++i) {
    const bool checked = ItemChecked(control, static_cast<std::size_t>(i));
    if ((ListView_GetCheckState(list, i) != 0) != checked) ListView_SetCheckState(list, i, checked);
  }
  const int selected = control.selectedIndex >= 0 && control.selectedIndex < count
                           ? control.selectedIndex
                           : -1;
  if (ListView_GetNextItem(list, -1, LVNI_SELECTED) != selected) {
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (selected >= 0) {
      ListView_SetItemState(list, selected, LVIS_SELECTED | LVIS_FOCUSED,
                            LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(list, selected, FALSE);
    }
  }
  ::RemovePropW(container, kSyncingProp);
}

bool CheckListCommand(HWND container, Control& control, UINT code) {
  const HWND list = ListOf(container);
  if (code != kCheckListChanged || !list) return false;
  const int count = std::min(ListView_GetItemCount(list), static_cast<int>(control.items.size()));
  bool changed = false;
  control.itemChecked.resize(control.items.size(), false);
  for (int i = 0; i < count; ++i) {
    const bool checked = ListView_GetCheckState(list, i) != 0;
    if (control.itemChecked[static_cast<std::size_t>(i)] != checked) {
      control.itemChecked[static_cast<std::size_t>(i)] = checked;
      changed = true;
    }
  }
  const int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  if (selected >= 0 && selected < count && selected != control.selectedIndex) {
    control.selectedIndex = selected;
    changed = true;
  }
  return changed;
}

// Text box: a read-only multi-line edit with both scroll bars and no wrapping.
// The edit control breaks lines only at CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c == '\0' ? ' ' : c;  // the window text ends at a NUL
    }
  }
  return out;
}

HWND CreateTextBox(HWND parent, const Control& control, int id) {
  const Rect& b = control.bounds;
  return ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                           WS_CHILD | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                               ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                           b.left, b.top, b.width, b.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr);
}

void SyncTextBox(HWND child, const Control& control) { SyncText(child, WithCrLf(control.text)); }

// List view, fixed list, date and time pickers and the media panel get their
// rows here as their windows are built.
constexpr NativeKind kKinds[] = {
    {ControlKind::CheckBox, CreateCheckBox, SyncCheckBox, CheckBoxCommand},
    {ControlKind::CheckList, CreateCheckList, SyncCheckList, CheckListCommand},
    {ControlKind::TextBox, CreateTextBox, SyncTextBox, nullptr},
};

}  // namespace

const NativeKind* FindNativeKind(ControlKind kind) {
  for (const NativeKind& row : kKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

}  // namespace korvane
