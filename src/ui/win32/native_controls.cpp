/*
 * Backs several control kinds with real Win32 child windows: check boxes, check lists, report
 * lists, read-only text boxes, owner-drawn fixed drop-down lists, and date and time pickers. Each
 * kind supplies a create, a sync and a command or notify function, gathered in the kKinds table
 * that FindNativeKind searches. Sync functions compare the model with the child before touching
 * it, so an unchanged control is left alone. Command and notify functions read the user's change
 * back and return true only when the model actually changed. List kinds sit inside a registered
 * container window, and the kSyncingProp property marks a sync in progress so that changes made by
 * code are not reported as the user's.
 */
#include "ui/win32/native_controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "ui/win32/gdi.h"
#include "ui/win32/painter.h"

namespace korvane {

namespace {

// An empty or unreadable text gives an empty string, and the buffer is cut to the count
// GetWindowTextW really copied, which may be shorter than the length asked first.
std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// Comparing first means an unchanged text causes no SetWindowTextW call and no needless redraw of
// the child.
void SyncText(HWND window, const std::string& text) {
  const std::wstring wide = ToWide(text);
  if (WindowText(window) != wide) ::SetWindowTextW(window, wide.c_str());
}

// WS_VISIBLE is not added, so the child starts hidden. The id goes in the menu slot, which for a
// child window is its control id, the value GetDlgCtrlID later returns and WM_COMMAND carries.
HWND MakeChild(const wchar_t* className, DWORD style, HWND parent, const Control& control, int id) {
  const Rect& b = control.bounds;
  return ::CreateWindowExW(0, className, ToWide(control.text).c_str(), WS_CHILD | style, b.left,
                           b.top, b.width, b.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr);
}

// Check box: a button that toggles its own mark; the model follows the mark.
HWND CreateCheckBox(HWND parent, const Control& control, int id) {
  // BS_AUTOCHECKBOX lets the button flip its own mark on a click, and CheckBoxCommand then reads
  // that mark into the model.
  return MakeChild(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, parent, control, id);
}

// The mark is set only when it differs from the model, so a sync after the user's own click
// changes nothing.
void SyncCheckBox(HWND child, const Control& control) {
  SyncText(child, control.text);
  const WPARAM state = control.checked ? BST_CHECKED : BST_UNCHECKED;
  if (static_cast<WPARAM>(::SendMessageW(child, BM_GETCHECK, 0, 0)) != state)
    ::SendMessageW(child, BM_SETCHECK, state, 0);
}

// Only BN_CLICKED counts. A click that leaves the mark equal to the model's value reports no
// change.
bool CheckBoxCommand(HWND child, Control& control, UINT code) {
  if (code != BN_CLICKED) return false;
  const bool checked = ::SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (checked == control.checked) return false;
  control.checked = checked;
  return true;
}

// Check list and list view: a list view inside a small container window. The
// container exists because the list view reports through WM_NOTIFY, and the
// form's window listens to WM_COMMAND only: it turns the user's changes into one
// WM_COMMAND with kListChanged. Right-clicks reach the form as WM_CONTEXTMENU.
constexpr UINT kListChanged = 1;
constexpr const wchar_t* kListClass = L"KorvaneList";
// Set on the container while the model is being put into the list, so the list's
// own change notices are not taken for the user's.
constexpr const wchar_t* kSyncingProp = L"KorvaneSyncing";

// What the container remembers between syncs: the kind, and for a report list
// the model last put in (the rows have no user edits, so no reading back).
struct ListState {
  // True for the report list view, false for the check list. It is fixed at creation from the
  // create parameter.
  bool report = false;
  std::vector<ListColumn> columns;
  std::vector<std::vector<std::string>> rows;
  // Parallel to rows: the image index each row was given, so only a changed image needs a SetItem
  // call.
  std::vector<int> rowImages;  // as shown: I_IMAGENONE for none
  // Becomes true once a non-empty smallImages set has been installed, and SyncListView does not
  // install one again after that.
  bool imagesSet = false;
  // The grid-line style last applied. It starts false, which matches a new list view that has no
  // grid-line style.
  bool gridLines = false;
};

// Null before WM_CREATE stores the state and after WM_NCDESTROY clears it, so callers check the
// result.
ListState* StateOf(HWND container) {
  return reinterpret_cast<ListState*>(::GetWindowLongPtrW(container, GWLP_USERDATA));
}

// The container makes one child, the list view, so its first child is the list.
HWND ListOf(HWND container) { return ::GetWindow(container, GW_CHILD); }

// Stretches the list over the container. For a check list, it also widens the single column to the
// list's client width, which leaves out a vertical scroll bar, and falls back to the container's
// width while the list has no client area yet.
void FitList(HWND container) {
  const HWND list = ListOf(container);
  if (!list) return;
  RECT client;
  ::GetClientRect(container, &client);
  ::MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
  const ListState* state = StateOf(container);
  if (state && state->report) return;  // the model's columns keep their widths
  RECT inner;
  ::GetClientRect(list, &inner);
  ListView_SetColumnWidth(list, 0, inner.right > 0 ? inner.right : client.right);
}

// The high word kListChanged is the code that CheckListCommand and ListViewCommand accept. With
// `later` the message is posted, so it is handled only after the current run of notifications has
// finished.
void NotifyChanged(HWND container, bool later) {
  const int id = ::GetDlgCtrlID(container);
  const WPARAM wParam = MAKEWPARAM(id, kListChanged);
  if (later)
    ::PostMessageW(::GetParent(container), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(container));
  else
    ::SendMessageW(::GetParent(container), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(container));
}

// Window procedure of the list container. It owns the ListState, keeps the list sized to itself,
// forwards the font, and filters the list's change notices into kListChanged.
LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto state = std::make_unique<ListState>();
      // CreateList passes a non-null create parameter for a report list. Only whether it is null
      // is tested, never its value.
      state->report = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams != nullptr;
      RECT client;
      ::GetClientRect(hwnd, &client);
      DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                    LVS_SHOWSELALWAYS;
      // A check list has one untitled column, so its header is hidden.
      if (!state->report) style |= LVS_NOCOLUMNHEADER;
      const HWND list =
          ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style, 0, 0, client.right,
                            client.bottom, hwnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
      // Returning -1 from WM_CREATE makes CreateWindowExW fail, so CreateList returns null. The
      // state has not been released yet, so its unique_ptr frees it.
      if (!list) return -1;
      const bool report = state->report;
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
      if (report) {
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
      } else {
        // The check list gets check boxes and one column as wide as the container. A report list
        // gets its columns later from SyncListView.
        ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        column.cx = client.right;
        ListView_InsertColumn(list, 0, &column);
      }
      // This runs after the state is stored, so FitList sees the report flag.
      FitList(hwnd);
      return 0;
    }
    // WM_NCDESTROY is the last message a window gets. The pointer is cleared so no later lookup
    // reads freed memory, and `break` lets DefWindowProcW run too.
    case WM_NCDESTROY:
      delete StateOf(hwnd);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    case WM_SIZE:
      FitList(hwnd);
      return 0;
    // The host sets the font on the container, so it is passed on to the list that actually draws
    // the text.
    case WM_SETFONT:
      if (const HWND list = ListOf(hwnd)) ::SendMessageW(list, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only item changes made outside a sync count; the property is set only while SyncCheckList
      // or SyncListView is running.
      if (header->code != LVN_ITEMCHANGED || ::GetPropW(hwnd, kSyncingProp)) break;
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
      if (!(change->uChanged & LVIF_STATE)) break;
      const UINT was = change->uOldState, now = change->uNewState;
      // The check mark lives in the state-image bits, so a toggled check shows up as a change in
      // those bits.
      const bool checkChanged = (was & LVIS_STATEIMAGEMASK) != (now & LVIS_STATEIMAGEMASK);
      const bool selected = (now & LVIS_SELECTED) && !(was & LVIS_SELECTED);
      const bool deselected = (was & LVIS_SELECTED) && !(now & LVIS_SELECTED);
      // A toggled check or a newly selected row is sent at once, synchronously, to the form.
      if (checkChanged || selected) {
        NotifyChanged(hwnd, false);
      } else if (deselected) {
        // Moving the selection deselects the old row first: look once the new
        // one is in place, so only a real "nothing selected" reaches the model.
        NotifyChanged(hwnd, true);
      }
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The function-local static makes registration run once per process. A class that already exists
// also counts as success. A failed registration stays false for every later call.
bool RegisterListClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ListProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kListClass;
    return ::RegisterClassExW(&windowClass) != 0 ||
           ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// WS_CLIPCHILDREN keeps the container from painting over its list. The last argument reaches
// ListProc's WM_CREATE as the report flag.
HWND CreateList(HWND parent, const Control& control, int id, bool report) {
  if (!RegisterListClass()) return nullptr;
  const Rect& b = control.bounds;
  return ::CreateWindowExW(0, kListClass, L"", WS_CHILD | WS_CLIPCHILDREN, b.left, b.top, b.width,
                           b.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr),
                           report ? reinterpret_cast<void*>(1) : nullptr);
}

HWND CreateCheckList(HWND parent, const Control& control, int id) {
  return CreateList(parent, control, id, false);
}

HWND CreateListView(HWND parent, const Control& control, int id) {
  return CreateList(parent, control, id, true);
}

// Out-of-range indexes become -1. For example, with count 3 a selectedIndex of 3 gives -1, and 1
// stays 1.
int SelectedIndexIn(const Control& control, int count) {
  return control.selectedIndex >= 0 && control.selectedIndex < count ? control.selectedIndex : -1;
}

// Nothing happens when the first selected row already matches. Otherwise every row's selection and
// focus is cleared (index -1 means all items), then the wanted row is selected, focused and
// scrolled into view. A value of -1 only clears.
void SyncSelection(HWND list, int selected) {
  if (ListView_GetNextItem(list, -1, LVNI_SELECTED) == selected) return;
  ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  if (selected >= 0) {
    ListView_SetItemState(list, selected, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(list, selected, FALSE);
  }
}

// Reads the first column's text into a fixed 512-character buffer, so the text is cut to 511
// characters.
std::wstring ItemText(HWND list, int index) {
  wchar_t buffer[512] = {};
  ListView_GetItemText(list, index, 0, buffer, 512);
  return buffer;
}

// itemChecked may be shorter than items, and any row without an entry counts as unchecked.
bool ItemChecked(const Control& control, std::size_t i) {
  return i < control.itemChecked.size() && control.itemChecked[i];
}

// The property stays set for the whole sync, so the delete, insert, check and select notices it
// causes are dropped by ListProc.
void SyncCheckList(HWND container, const Control& control) {
  const HWND list = ListOf(container);
  if (!list) return;
  ::SetPropW(container, kSyncingProp, reinterpret_cast<HANDLE>(1));
  const int count = static_cast<int>(control.items.size());
  // The rows are rebuilt only when the count or any text differs. The check marks are then applied
  // row by row either way.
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
  SyncSelection(list, SelectedIndexIn(control, count));
  ::RemovePropW(container, kSyncingProp);
}

// Reads every check mark and the selection back into the model, for a kListChanged sent by the
// container.
bool CheckListCommand(HWND container, Control& control, UINT code) {
  const HWND list = ListOf(container);
  if (code != kListChanged || !list) return false;
  // The smaller count keeps both the list and the model indexes in range.
  const int count = std::min(ListView_GetItemCount(list), static_cast<int>(control.items.size()));
  bool changed = false;
  // Gives each item an entry before indexing; new entries are unchecked.
  control.itemChecked.resize(control.items.size(), false);
  for (int i = 0; i < count; ++i) {
    const bool checked = ListView_GetCheckState(list, i) != 0;
    if (control.itemChecked[static_cast<std::size_t>(i)] != checked) {
      control.itemChecked[static_cast<std::size_t>(i)] = checked;
      changed = true;
    }
  }
  const int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  // A list with no selection (-1) leaves the model's selectedIndex as it was.
  if (selected >= 0 && selected < count && selected != control.selectedIndex) {
    control.selectedIndex = selected;
    changed = true;
  }
  return changed;
}

// A 16x16 mark for the image list, as a DIB of the picture's pixels.
UniqueBitmap MarkBitmap(const Bitmap& picture) {
  // The negative height makes the DIB top-down, like the Bitmap rows. Each pixel is packed as
  // 0x00RRGGBB, the 32-bit BI_RGB layout. If the section cannot be made, the result is empty.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = picture.Width();
  info.bmiHeader.biHeight = -picture.Height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap made(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!made || !bits) return {};
  auto* out = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgb c = picture.Pixel(x, y);
      *out++ = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
  }
  ::GdiFlush();
  return made;
}

// The image list goes with the list view (no shared-image-list style), which
// destroys it with itself.
void SetMarks(HWND list, const Control& control) {
  // One image is added per smallImages entry, in order, so the row image index i refers to
  // smallImages[i].
  HIMAGELIST marks = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK,
                                      static_cast<int>(control.smallImages.size()), 0);
  if (!marks) return;
  for (const auto& picture : control.smallImages) {
    UniqueBitmap bitmap = picture && !picture->Empty() ? MarkBitmap(*picture) : UniqueBitmap{};
    // A missing picture still takes its place, so the indexes keep their meaning.
    if (!bitmap) bitmap = MarkBitmap(Bitmap(16, 16, kWindowColour));
    // ImageList_AddMasked makes every pixel of this colour transparent.
    ImageList_AddMasked(marks, bitmap.Get(), RGB(240, 240, 240));
  }
  // The list view hands back its previous small image list, which is destroyed here.
  if (HIMAGELIST old = ListView_SetImageList(list, marks, LVSIL_SMALL)) ImageList_Destroy(old);
}

// `row` must be in range. A missing cell gives empty text, so short rows show blanks.
std::wstring Cell(const Control& control, std::size_t row, std::size_t column) {
  const auto& cells = control.rows[row];
  return column < cells.size() ? ToWide(cells[column]) : std::wstring();
}

// Brings the report list in line with the model: grid lines, images once, columns, then rows from
// the first difference, then the selection. The ListState copy stands in for reading the list
// back.
void SyncListView(HWND container, const Control& control) {
  const HWND list = ListOf(container);
  ListState* state = StateOf(container);
  if (!list || !state) return;
  ::SetPropW(container, kSyncingProp, reinterpret_cast<HANDLE>(1));
  // The style is changed only when the model's flag differs from the one last applied.
  if (state->gridLines != control.gridLines) {
    ListView_SetExtendedListViewStyleEx(list, LVS_EX_GRIDLINES,
                                        control.gridLines ? LVS_EX_GRIDLINES : 0);
    state->gridLines = control.gridLines;
  }
  if (!state->imagesSet && !control.smallImages.empty()) {
    SetMarks(list, control);
    state->imagesSet = true;
  }
  // Changed columns mean all columns are deleted (until the delete fails) and reinserted. The rows
  // are cleared too, so every row is rebuilt.
  if (state->columns != control.columns) {
    while (ListView_DeleteColumn(list, 0)) {
    }
    for (std::size_t i = 0; i < control.columns.size(); ++i) {
      std::wstring heading = ToWide(control.columns[i].heading);
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      column.cx = control.columns[i].width;
      column.pszText = heading.data();
      column.iSubItem = static_cast<int>(i);
      ListView_InsertColumn(list, static_cast<int>(i), &column);
    }
    state->columns = control.columns;
    state->rows.clear();  // rebuilt below against the new columns
    state->rowImages.clear();
    ListView_DeleteAllItems(list);
  }
  // Rows arrive one by one while the list is read: keep the common head and
  // touch only what differs after it.
  const auto imageOf = [&control](std::size_t i) {
    return i < control.rowImages.size() && control.rowImages[i] >= 0 ? control.rowImages[i]
                                                                     : I_IMAGENONE;
  };
  // Counts the leading rows that are equal. For example, shown rows A,B,C and model A,B,D,E give
  // same = 2: C is deleted, and D and E are inserted at 2 and 3.
  std::size_t same = 0;
  while (same < state->rows.size() && same < control.rows.size() &&
         state->rows[same] == control.rows[same]) {
    ++same;
  }
  // Deleting from the last row backwards keeps the indexes of rows still to delete from shifting.
  for (int i = static_cast<int>(state->rows.size()) - 1; i >= static_cast<int>(same); --i)
    ListView_DeleteItem(list, i);
  state->rows.resize(same);
  state->rowImages.resize(same, I_IMAGENONE);
  // Kept rows only need their image checked, since their texts are equal.
  for (std::size_t i = 0; i < same; ++i) {
    if (state->rowImages[i] == imageOf(i)) continue;
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = static_cast<int>(i);
    item.iImage = imageOf(i);
    ListView_SetItem(list, &item);
    state->rowImages[i] = imageOf(i);
  }
  // With no columns, the first cell still becomes the item text, and sub-items are written only
  // for columns past the first.
  const std::size_t columns = std::max<std::size_t>(1, control.columns.size());
  for (std::size_t i = same; i < control.rows.size(); ++i) {
    std::wstring first = Cell(control, i, 0);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = static_cast<int>(i);
    item.pszText = first.data();
    item.iImage = imageOf(i);
    const int at = ListView_InsertItem(list, &item);
    // A failed insertion (at < 0) skips the sub-items of that row.
    for (std::size_t c = 1; c < columns && at >= 0; ++c) {
      std::wstring text = Cell(control, i, c);
      ListView_SetItemText(list, at, static_cast<int>(c), text.data());
    }
    state->rows.push_back(control.rows[i]);
    state->rowImages.push_back(imageOf(i));
  }
  // The selection is checked against the model's row count, so an out-of-range index clears the
  // selection.
  SyncSelection(list, SelectedIndexIn(control, static_cast<int>(control.rows.size())));
  ::RemovePropW(container, kSyncingProp);
}

// The user picked a row, or cleared the selection.
bool ListViewCommand(HWND container, Control& control, UINT code) {
  // Unlike the check list, a cleared selection is passed on as -1. An index past the model's rows
  // also becomes -1.
  const HWND list = ListOf(container);
  if (code != kListChanged || !list) return false;
  int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  if (selected >= static_cast<int>(control.rows.size())) selected = -1;
  if (selected == control.selectedIndex) return false;
  control.selectedIndex = selected;
  return true;
}

// Text box: a read-only multi-line edit with both scroll bars and no wrapping.
// The edit control breaks lines only at CR LF.
std::string WithCrLf(std::string_view text) {
  // For example, "a\nb\r\nc\rd" becomes "a\r\nb\r\nc\r\nd". The reserve allows for roughly one
  // added CR per 16 characters.
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // A CR LF pair is taken as one break, so it is not doubled.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c == '\0' ? ' ' : c;  // the window text ends at a NUL
    }
  }
  return out;
}

// No WS_VISIBLE, as with the other kinds. ES_AUTOHSCROLL and no wrapping keep each line on one
// row.
HWND CreateTextBox(HWND parent, const Control& control, int id) {
  const Rect& b = control.bounds;
  return ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                           WS_CHILD | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                               ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                           b.left, b.top, b.width, b.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr);
}

// The converted text is compared with the window's, so an unchanged model does not reset the text
// or its scroll position.
void SyncTextBox(HWND child, const Control& control) { SyncText(child, WithCrLf(control.text)); }

// Fixed list: a drop-down list the user cannot type into, its rows drawn here
// so they take the control's font and colour.
constexpr int kFixedListRows = 8;

// The window height covers the field and the open list. For example, bounds 20 high with 8 rows
// give 180.
HWND CreateFixedList(HWND parent, const Control& control, int id) {
  Rect b = control.bounds;
  b.height = DropDownHeight(b, kFixedListRows);
  return ::CreateWindowExW(0, L"COMBOBOX", L"",
                           WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST |
                               CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                           b.left, b.top, b.width, b.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr);
}

// Text height in the font, at least 8, plus 2. Without a font or metrics, 13 is used, giving 15. A
// 16-pixel font gives 18. The inner block ends the font selection before returning.
UINT RowHeight(HDC dc, HFONT font) {
  TEXTMETRICW metrics{};
  {
    SelectedObject selected(dc, font);
    if (!font || !::GetTextMetricsW(dc, &metrics)) metrics.tmHeight = 13;
  }
  return static_cast<UINT>(std::max<LONG>(metrics.tmHeight, 8) + 2);
}

// An invalid index gives CB_ERR, so the result is an empty string.
std::wstring FixedRowText(HWND combo, int index) {
  const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR || length < 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got =
      ::SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == CB_ERR ? 0 : static_cast<std::size_t>(got));
  return text;
}

// The rows follow the font: the combo measures them only when it is made.
void FitRowHeights(HWND combo) {
  // The combo has no font before the host sets one, so nothing is done then.
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0));
  if (!font) return;
  const HDC dc = ::GetDC(combo);
  if (!dc) return;
  const UINT height = RowHeight(dc, font);
  ::ReleaseDC(combo, dc);
  // -1 sets the height of the selection field, and 0 sets the height of the list rows, which a
  // fixed-height owner-drawn combo shares.
  for (const WPARAM part : {static_cast<WPARAM>(-1), WPARAM{0}}) {
    if (static_cast<UINT>(::SendMessageW(combo, CB_GETITEMHEIGHT, part, 0)) != height)
      ::SendMessageW(combo, CB_SETITEMHEIGHT, part, height);
  }
}

// A row ends at a NUL: the rest is shown rather than lost.
std::wstring RowToShow(const std::string& item) {
  // Replacing each NUL keeps the text read back by FixedRowText equal to this, so the comparison
  // in SyncFixedList can match.
  std::wstring text = ToWide(item);
  std::replace(text.begin(), text.end(), L'\0', L' ');
  return text;
}

// The row heights are refitted first, because the font may have changed since the last sync. The
// rows are rebuilt only on a difference. CB_SETCURSEL with -1 clears the field.
void SyncFixedList(HWND combo, const Control& control) {
  FitRowHeights(combo);
  const int count = static_cast<int>(control.items.size());
  bool same = ::SendMessageW(combo, CB_GETCOUNT, 0, 0) == count;
  for (int i = 0; same && i < count; ++i)
    same = FixedRowText(combo, i) == RowToShow(control.items[static_cast<std::size_t>(i)]);
  if (!same) {
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : control.items) {
      ::SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(RowToShow(item).c_str()));
    }
  }
  const int selected = SelectedIndexIn(control, count);
  if (::SendMessageW(combo, CB_GETCURSEL, 0, 0) != selected)
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Only the user's pick sends CBN_SELCHANGE (CB_SETCURSEL does not).
bool FixedListCommand(HWND combo, Control& control, UINT code) {
  // Any code other than CBN_SELCHANGE is not a change by the user.
  if (code != CBN_SELCHANGE) return false;
  LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // CB_ERR (-1) and indexes past the model's items both become -1.
  if (selected < 0 || selected >= static_cast<LRESULT>(control.items.size())) selected = -1;
  if (selected == control.selectedIndex) return false;
  control.selectedIndex = static_cast<int>(selected);
  return true;
}

// A row counts as disabled when the item says so or the combo is disabled, and it is highlighted
// only while enabled. The row fills with the highlight, button-face or window colour, and its text
// takes the highlight text, grey text or the control's colour.
void DrawFixedRow(const DRAWITEMSTRUCT& item, const Control& control) {
  const HDC dc = item.hDC;
  const bool disabled = (item.itemState & ODS_DISABLED) || !::IsWindowEnabled(item.hwndItem);
  const bool selected = (item.itemState & ODS_SELECTED) && !disabled;
  ::SetBkColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHT
                                          : disabled ? COLOR_BTNFACE : COLOR_WINDOW));
  ::SetTextColor(dc, selected   ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                     : disabled ? ::GetSysColor(COLOR_GRAYTEXT)
                                : ToColorRef(control.colour));
  RECT place = item.rcItem;
  // ETO_OPAQUE fills the row with the background even where there is no text.
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &place, L"", 0, nullptr);
  // An itemID of -1 comes when there is no row to show, so only the background and focus are
  // drawn.
  if (item.itemID != static_cast<UINT>(-1)) {
    const std::wstring text = FixedRowText(item.hwndItem, static_cast<int>(item.itemID));
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    SelectedObject selectedFont(dc, font);
    // TRANSPARENT leaves the fill already done in place behind the text. The old mode is restored
    // afterwards.
    const int mode = ::SetBkMode(dc, TRANSPARENT);
    RECT inner = place;
    inner.left += 2;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SetBkMode(dc, mode);
  }
  // ODS_NOFOCUSRECT asks for no focus rectangle, so it is drawn only when that flag is clear.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT))
    ::DrawFocusRect(dc, &place);
}

// True while the list is dropped down, so Esc closes it instead of reaching the form.
bool FixedListKeepsEscape(HWND combo) {
  return ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

// Date and time pickers. The date picker owns the date of the model's value,
// the time picker its time of day; the other part is the model's own.
HWND CreatePicker(HWND parent, const Control& control, int id, DWORD style) {
  // A date and time picker placed at the control's bounds and hidden. `style` picks the long date
  // or time format.
  const Rect& b = control.bounds;
  return ::CreateWindowExW(0, DATETIMEPICK_CLASSW, L"", WS_CHILD | WS_TABSTOP | style, b.left,
                           b.top, b.width, b.height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           ::GetModuleHandleW(nullptr), nullptr);
}

HWND CreateDatePicker(HWND parent, const Control& control, int id) {
  return CreatePicker(parent, control, id, DTS_LONGDATEFORMAT);
}

HWND CreateTimePicker(HWND parent, const Control& control, int id) {
  return CreatePicker(parent, control, id, DTS_TIMEFORMAT);  // with its up-down arrows
}

// DTS_TIMEFORMAT has more than one bit, so all of them are required. A long-date picker's style
// shares none of them and gives false.
bool IsTimePicker(HWND picker) {
  return (::GetWindowLongPtrW(picker, GWL_STYLE) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
}

// Each field is narrowed to WORD; the day of the week and milliseconds stay 0.
SYSTEMTIME ToSystemTime(const PickedTime& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  st.wSecond = static_cast<WORD>(t.second);
  return st;
}

// The model's value with the part this picker shows taken from `shown`.
PickedTime Merged(PickedTime value, const SYSTEMTIME& shown, bool timePart) {
  // Only this picker's half is taken from `shown`. The other half keeps the model's values, so the
  // two pickers never overwrite each other's part.
  if (timePart) {
    value.hour = shown.wHour;
    value.minute = shown.wMinute;
    value.second = shown.wSecond;
  } else {
    value.year = shown.wYear;
    value.month = shown.wMonth;
    value.day = shown.wDay;
  }
  return value;
}

// Returns early when the picker holds a valid value whose own part already equals the model's.
// Otherwise it sets the whole value under kSyncingProp, so the resulting DTN_DATETIMECHANGE is
// ignored.
void SyncPicker(HWND picker, const Control& control) {
  const bool timePart = IsTimePicker(picker);
  SYSTEMTIME shown{};
  if (::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)) == GDT_VALID &&
      Merged(control.picked, shown, timePart) == control.picked) {
    return;
  }
  ::SetPropW(picker, kSyncingProp, reinterpret_cast<HANDLE>(1));
  SYSTEMTIME wanted = ToSystemTime(control.picked);
  // A failed set, such as a model date that is not a real date, is retried only for the time
  // picker, with any valid date. The date picker keeps what it showed.
  if (!::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&wanted)) &&
      timePart) {
    // The time of day still shows when the model's date is not a real one.
    wanted.wYear = 2000;
    wanted.wMonth = wanted.wDay = 1;
    ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&wanted));
  }
  ::RemovePropW(picker, kSyncingProp);
}

// Ignores notices raised by a sync and changes to "no value". Only the part this picker owns is
// merged into the model.
bool PickerNotify(HWND picker, Control& control, const NMHDR& header) {
  if (header.code != DTN_DATETIMECHANGE || ::GetPropW(picker, kSyncingProp)) return false;
  const auto& change = reinterpret_cast<const NMDATETIMECHANGE&>(header);
  if (change.dwFlags != GDT_VALID) return false;
  const PickedTime picked = Merged(control.picked, change.st, IsTimePicker(picker));
  if (picked == control.picked) return false;
  control.picked = picked;
  return true;
}

// True only while the picker's month calendar is open, so Esc closes it first.
bool PickerKeepsEscape(HWND picker) {
  // Some versions keep the calendar while it is closed: it must be showing.
  const auto calendar = reinterpret_cast<HWND>(::SendMessageW(picker, DTM_GETMONTHCAL, 0, 0));
  return calendar && ::IsWindowVisible(calendar);
}

// One row per native kind. The text box has no command handler. The pickers report through notify.
// Only the fixed list draws its own rows and has a drop-down height. The time picker has no
// keepsEscape, since it shows no calendar.
constexpr NativeKind kKinds[] = {
    {ControlKind::CheckBox, CreateCheckBox, SyncCheckBox, CheckBoxCommand},
    {ControlKind::CheckList, CreateCheckList, SyncCheckList, CheckListCommand},
    {ControlKind::TextBox, CreateTextBox, SyncTextBox, nullptr},
    {ControlKind::ListView, CreateListView, SyncListView, ListViewCommand},
    {.kind = ControlKind::FixedList,
     .create = CreateFixedList,
     .sync = SyncFixedList,
     .command = FixedListCommand,
     .measure = RowHeight,
     .draw = DrawFixedRow,
     .dropRows = kFixedListRows,
     .keepsEscape = FixedListKeepsEscape},
    {.kind = ControlKind::DatePicker,
     .create = CreateDatePicker,
     .sync = SyncPicker,
     .command = nullptr,
     .notify = PickerNotify,
     .keepsEscape = PickerKeepsEscape},
    {.kind = ControlKind::TimePicker,
     .create = CreateTimePicker,
     .sync = SyncPicker,
     .command = nullptr,
     .notify = PickerNotify},
};

}  // namespace

// A linear search where the first matching row wins. A kind with no row gives null.
const NativeKind* FindNativeKind(ControlKind kind) {
  for (const NativeKind& row : kKinds)
    if (row.kind == kind) return &row;
  return nullptr;
}

}  // namespace korvane
