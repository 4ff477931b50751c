// The native kinds as real child windows: the model goes into them, and the user's check
// marks, selection, picks and dates come back into the model.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ui/form.h"
#include "ui/win32/win32_host.h"

namespace korvane {
namespace {

// Records only the keys the host routes to the form.
class PlainForm : public Form {
 public:
  using Form::Form;
  std::vector<int> keys;

 protected:
  void OnKeyDown(int key) override { keys.push_back(key); }
};

// Reads column 0 of a row into a 128-character buffer; longer text comes back cut short.
std::wstring ItemText(HWND list, int index) {
  wchar_t buffer[128] = {};
  ListView_GetItemText(list, index, 0, buffer, 128);
  return buffer;
}

class NativeControlsTest : public ::testing::Test {
 protected:
  Win32UiHost host_;
};

// Checks that a check list mirrors rows, check marks and selection from the model, and reports the
// user's changes back.
TEST_F(NativeControlsTest, CheckListMirrorsRowsMarksAndSelectionBothWays) {
  PlainForm form(host_, "CheckListForm", 300, 300);
  Control& rows = form.Add(ControlKind::CheckList, "FList", {10, 10, 140, 200});
  rows.items = {"a.reg", "b \xC3\xBC.reg", "c.reg"};
  rows.itemChecked = {false, true, false};
  rows.selectedIndex = 0;
  std::vector<std::string> events;
  rows.onChange = [&] { events.push_back("change"); };
  rows.onClick = [&] { events.push_back("click " + std::to_string(rows.selectedIndex)); };
  host_.Show(form);

  // The host's window for this control is a container; the list view is its first child window.
  const HWND container = host_.NativeWindowOf(form, "FList");
  ASSERT_NE(container, nullptr);
  const HWND list = ::GetWindow(container, GW_CHILD);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(::IsWindowVisible(list));
  ASSERT_EQ(ListView_GetItemCount(list), 3);
  EXPECT_EQ(ItemText(list, 1), L"b \u00FC.reg");
  EXPECT_FALSE(ListView_GetCheckState(list, 0));
  EXPECT_TRUE(ListView_GetCheckState(list, 1));
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 0);
  // Loading the model into the list raises no events.
  EXPECT_TRUE(events.empty());  // putting the model in is not the user's doing

  // The model changes: the list follows.
  rows.itemChecked = {true, true, true};
  rows.selectedIndex = 2;
  form.Invalidate();
  EXPECT_TRUE(ListView_GetCheckState(list, 0));
  EXPECT_TRUE(ListView_GetCheckState(list, 2));
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2);
  // A shorter list replaces the rows, so the view shrinks to one row.
  rows.items = {"only.reg"};
  rows.itemChecked = {false};
  rows.selectedIndex = 0;
  form.Invalidate();
  ASSERT_EQ(ListView_GetItemCount(list), 1);
  EXPECT_EQ(ItemText(list, 0), L"only.reg");
  EXPECT_FALSE(ListView_GetCheckState(list, 0));
  EXPECT_TRUE(events.empty());

  // The user ticks the row, then (with more rows) picks another.
  ListView_SetCheckState(list, 0, TRUE);
  // Setting the mark on the native list produces the same notification a user's tick would. The
  // model takes it, then onChange and onClick run with row 0 selected.
  EXPECT_EQ(rows.itemChecked, std::vector<bool>{true});
  EXPECT_EQ(events, (std::vector<std::string>{"change", "click 0"}));
  // This Invalidate rebuilds the rows. The events are cleared afterwards so only the selection
  // below is counted.
  rows.items = {"x.reg", "y.reg"};
  rows.itemChecked = {false, false};
  form.Invalidate();
  events.clear();
  // A selection made in the list comes back as selectedIndex 1, with change before click.
  ListView_SetItemState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(rows.selectedIndex, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"change", "click 1"}));

  // Esc pressed in the list (inside its container) still reaches the form.
  ::PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
  // The Esc posted to the list inside the container needs the pump to be routed to the form.
  host_.ProcessMessages();
  EXPECT_EQ(form.keys, std::vector<int>{VK_ESCAPE});
}

TEST_F(NativeControlsTest, TextBoxIsReadOnlyScrollsBothWaysAndBreaksLinesAtEveryLineEnd) {
  PlainForm form(host_, "TextBoxForm", 400, 300);
  Control& box = form.Add(ControlKind::TextBox, "PreViewList", {10, 10, 321, 200});
  // Three kinds of line end (\n, \r\n and a lone \r), then a NUL and an x appended through a
  // two-character std::string so the NUL is not lost.
  box.text = "first\nsecond\r\nthird\rfourth with a NUL";
  box.text.append(std::string("\0x", 2));
  host_.Show(form);
  const HWND edit = host_.NativeWindowOf(form, "PreViewList");
  ASSERT_NE(edit, nullptr);
  const LONG_PTR style = ::GetWindowLongPtrW(edit, GWL_STYLE);
  EXPECT_TRUE(style & ES_READONLY);
  EXPECT_TRUE(style & ES_MULTILINE);
  EXPECT_TRUE(style & WS_HSCROLL);
  EXPECT_TRUE(style & WS_VSCROLL);
  // Four lines: every line end breaks a line.
  EXPECT_EQ(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 4);
  wchar_t text[128] = {};
  ::GetWindowTextW(edit, text, 128);
  // Every line end becomes \r\n in the edit control, and the NUL appears as a space.
  EXPECT_EQ(std::wstring(text), L"first\r\nsecond\r\nthird\r\nfourth with a NUL x");

  ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  host_.ProcessMessages();
  EXPECT_EQ(form.keys, std::vector<int>{VK_ESCAPE});

  box.text = "replaced";
  form.Invalidate();
  ::GetWindowTextW(edit, text, 128);
  EXPECT_EQ(std::wstring(text), L"replaced");
}

// Like ItemText, but for any column, with the same 128-character limit.
std::wstring CellText(HWND list, int row, int column) {
  wchar_t buffer[128] = {};
  ListView_GetItemText(list, row, column, buffer, 128);
  return buffer;
}

// Only the image index is asked for, through the LVIF_IMAGE mask; iImage stays 0 if the read
// fails.
int RowImage(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  ListView_GetItem(list, &item);
  return item.iImage;
}

// Picks the menu's second entry once the menu is up: the menu loop reads the
// thread's keyboard messages, whichever window they were posted to.
HWND g_menuOwner = nullptr;
// A thread timer, with no window, that fires inside the menu's modal loop. It kills itself so it
// runs once, then posts Down, Down, Return.
void CALLBACK PickSecondEntry(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) ::PostMessageW(g_menuOwner, WM_KEYDOWN, key, 0);
}

TEST_F(NativeControlsTest, ListViewShowsColumnsRowsAndMarksAndItsMenuRunsTheChosenItem) {
  PlainForm form(host_, "ListForm", 420, 300);
  Control& list = form.Add(ControlKind::ListView, "InfoList", {10, 10, 400, 200});
  list.gridLines = true;
  // Four columns, each given as heading and width in pixels; the first has no heading.
  list.columns = {{"", 30}, {"User", 70}, {"Program name", 100}, {"Location", 190}};
  list.smallImages = {std::make_shared<const Bitmap>(16, 16, Rgb{0, 160, 0}),
                      std::make_shared<const Bitmap>(16, 16, Rgb{0, 0, 200})};
  list.rows = {{"", "me", "Tray", "C:\\tray.exe"}, {"", "All users", "Sync \xC3\xBC", "sync.exe"}};
  // Row 0 shows image 1; row 1 uses -1 and shows no image.
  list.rowImages = {1, -1};
  std::vector<std::string> events;
  list.onChange = [&] { events.push_back("change " + std::to_string(list.selectedIndex)); };
  list.popupMenu = {{"MenuItem1", "Open folder", [&] { events.push_back("MenuItem1"); }},
                    {"MenuItem2", "Launch software", [&] { events.push_back("MenuItem2"); }}};
  host_.Show(form);

  const HWND container = host_.NativeWindowOf(form, "InfoList");
  ASSERT_NE(container, nullptr);
  // As with the check list, the report view is the first child of the container the host returns.
  const HWND view = ::GetWindow(container, GW_CHILD);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(::GetWindowLongPtrW(view, GWL_STYLE) & LVS_REPORT);
  const DWORD extended = ListView_GetExtendedListViewStyle(view);
  EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
  EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
  const HWND header = ListView_GetHeader(view);
  ASSERT_EQ(Header_GetItemCount(header), 4);
  EXPECT_EQ(ListView_GetColumnWidth(view, 0), 30);
  EXPECT_EQ(ListView_GetColumnWidth(view, 3), 190);
  wchar_t heading[64] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = heading;
  column.cchTextMax = 64;
  ListView_GetColumn(view, 2, &column);
  EXPECT_EQ(std::wstring(heading), L"Program name");
  ASSERT_NE(ListView_GetImageList(view, LVSIL_SMALL), nullptr);
  // Both bitmaps become images in the view's small image list.
  EXPECT_EQ(ImageList_GetImageCount(ListView_GetImageList(view, LVSIL_SMALL)), 2);
  ASSERT_EQ(ListView_GetItemCount(view), 2);
  EXPECT_EQ(CellText(view, 1, 2), L"Sync \u00FC");
  EXPECT_EQ(CellText(view, 0, 3), L"C:\\tray.exe");
  EXPECT_EQ(RowImage(view, 0), 1);

  // Rows come one at a time and get their marks later; a new list replaces them.
  list.rows.push_back({"", "me", "Late", "late.exe"});
  list.rowImages = {1, 0, -1};
  form.Invalidate();
  ASSERT_EQ(ListView_GetItemCount(view), 3);
  EXPECT_EQ(CellText(view, 2, 2), L"Late");
  EXPECT_EQ(RowImage(view, 1), 0);
  list.rows = {{"", "you", "Other", "o.exe"}};
  list.rowImages = {0};
  form.Invalidate();
  ASSERT_EQ(ListView_GetItemCount(view), 1);
  EXPECT_EQ(CellText(view, 0, 1), L"you");
  EXPECT_TRUE(events.empty());  // none of that was the user's doing

  // Selection both ways: the model's goes in, the user's comes back, and a
  // cleared selection is no row.
  list.rows.push_back({"", "me", "Second", "s.exe"});
  // The model's selection goes into the view without raising onChange.
  list.selectedIndex = 1;
  form.Invalidate();
  EXPECT_EQ(ListView_GetNextItem(view, -1, LVNI_SELECTED), 1);
  EXPECT_TRUE(events.empty());
  // A selection made in the view is reported after the pump, as row 0.
  ListView_SetItemState(view, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  host_.ProcessMessages();
  EXPECT_EQ(list.selectedIndex, 0);
  // Index -1 applies to every row. Clearing the selection reports -1, meaning no row.
  ListView_SetItemState(view, -1, 0, LVIS_SELECTED);
  host_.ProcessMessages();
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_EQ(events, (std::vector<std::string>{"change 0", "change -1"}));
  events.clear();

  // The context menu (as the list sends it on a right-click) runs the chosen
  // entry; Esc and F1 in the list reach the form.
  g_menuOwner = host_.WindowOf(form);
  ::SetTimer(nullptr, 0, 100, PickSecondEntry);
  // The timer is set before the menu opens because the WM_CONTEXTMENU send returns only after the
  // menu closes. By then the chosen entry's action has run.
  RECT place;
  ::GetWindowRect(view, &place);
  ::SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view),
                 MAKELPARAM(place.left + 20, place.top + 30));
  // Two Downs from no highlighted entry land on the second entry, so only MenuItem2's action runs.
  EXPECT_EQ(events, std::vector<std::string>{"MenuItem2"});
  ::PostMessageW(view, WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageW(view, WM_KEYDOWN, VK_F1, 0);
  host_.ProcessMessages();
  EXPECT_EQ(form.keys, (std::vector<int>{VK_ESCAPE, VK_F1}));
}

// The colours one owner-drawn row of the fixed list is painted in.
std::set<COLORREF> RowColours(HWND form, HWND combo, UINT state) {
  // Draws row 0 into a 120x20 memory bitmap by sending the form the WM_DRAWITEM the combo would
  // send, then collects every colour painted.
  constexpr int kWidth = 120, kHeight = 20;
  const HDC screen = ::GetDC(nullptr);
  const HDC dc = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, kWidth, kHeight);
  ::ReleaseDC(nullptr, screen);
  const HGDIOBJ old = ::SelectObject(dc, bitmap);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_COMBOBOX;
  // The control id from the real combo lets the host find which control the row belongs to.
  item.CtlID = static_cast<UINT>(::GetDlgCtrlID(combo));
  item.itemID = 0;
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = combo;
  item.hDC = dc;
  item.rcItem = RECT{0, 0, kWidth, kHeight};
  ::SendMessageW(form, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
  std::set<COLORREF> colours;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) colours.insert(::GetPixel(dc, x, y));
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  // The bitmap is deselected before deletion, because a bitmap still selected into a DC cannot be
  // deleted.
  return colours;
}

// Fakes the notification a child sends its parent: control id and code in wParam, the child's
// handle in lParam.
void SendCommand(HWND form, HWND child, UINT code) {
  ::SendMessageW(form, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(child), code),
                 reinterpret_cast<LPARAM>(child));
}

// Checks that the fixed list shows the model, reports a real change of pick once, and lets Esc
// close the open list instead of reaching the form.
TEST_F(NativeControlsTest, FixedListShowsTheModelTakesTheUsersPickAndKeepsEscWhileOpen) {
  PlainForm form(host_, "FixedListForm", 300, 300);
  // The height of 21 is the closed box; the dropped list is measured separately.
  Control& list = form.Add(ControlKind::FixedList, "Frequency", {10, 10, 150, 21});
  list.items = {"Daily", "Weekly \xC3\xBC", "Monthly"};
  list.selectedIndex = 1;
  list.colour = Rgb{200, 0, 0};
  list.font.points = 9;
  std::vector<int> picks;
  list.onChange = [&] { picks.push_back(list.selectedIndex); };
  host_.Show(form);
  const HWND window = host_.WindowOf(form);
  const HWND combo = host_.NativeWindowOf(form, "Frequency");
  ASSERT_NE(combo, nullptr);
  const LONG_PTR style = ::GetWindowLongPtrW(combo, GWL_STYLE);
  // The low two bits of a combo style hold its type, so masking with 3 isolates it for comparison
  // with CBS_DROPDOWNLIST.
  EXPECT_EQ(style & 3, CBS_DROPDOWNLIST);  // no typing
  EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
  EXPECT_TRUE(::IsWindowVisible(combo));
  ASSERT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  wchar_t text[64] = {};
  ::SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::wstring(text), L"Weekly \u00FC");
  EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);

  // Rows fit the font, also after it grows.
  const auto fontHeight = [&] {
    // Measures the font the combo really uses, by selecting it into the combo's DC and reading
    // tmHeight.
    const HDC dc = ::GetDC(combo);
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(combo, dc);
    return metrics.tmHeight;
  };
  EXPECT_GE(::SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), fontHeight());
  const LONG small = fontHeight();
  // Growing the font from 9 to 20 points must make the host set a new font and new row heights.
  list.font.points = 20;
  form.Invalidate();
  EXPECT_GT(fontHeight(), small);
  EXPECT_GE(::SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), fontHeight());
  // wParam -1 asks for the height of the closed selection field rather than the list rows.
  EXPECT_GE(::SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), fontHeight());

  // Rows in the control's colour; the picked row in the system's highlight; greyed when disabled.
  const COLORREF red = RGB(200, 0, 0);
  // State 0 is an ordinary row, painted in the control's red.
  EXPECT_TRUE(RowColours(window, combo, 0).contains(red));
  // A selected row takes the system highlight and drops the control's colour.
  const auto picked = RowColours(window, combo, ODS_SELECTED);
  EXPECT_TRUE(picked.contains(::GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_FALSE(picked.contains(red));
  list.enabled = false;
  form.Invalidate();
  EXPECT_FALSE(::IsWindowEnabled(combo));
  // Disabled wins over selected: grey text, with neither red nor the highlight.
  const auto greyed = RowColours(window, combo, ODS_SELECTED | ODS_DISABLED);
  EXPECT_TRUE(greyed.contains(::GetSysColor(COLOR_GRAYTEXT)));
  EXPECT_FALSE(greyed.contains(red));
  EXPECT_FALSE(greyed.contains(::GetSysColor(COLOR_HIGHLIGHT)));
  list.enabled = true;
  form.Invalidate();

  // The model's changes are not the user's; the user's pick reaches the model once.
  list.items = {"Once", "Daily"};
  // -1 means no pick, which the combo reports as CB_ERR.
  list.selectedIndex = -1;
  form.Invalidate();
  EXPECT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_TRUE(picks.empty());
  ::SendMessageW(combo, CB_SETCURSEL, 1, 0);
  // The first SELCHANGE after CB_SETCURSEL reports row 1 once. Opening the list changes nothing.
  SendCommand(window, combo, CBN_SELCHANGE);
  SendCommand(window, combo, CBN_SELCHANGE);  // the same row again is no change
  SendCommand(window, combo, CBN_DROPDOWN);
  EXPECT_EQ(list.selectedIndex, 1);
  EXPECT_EQ(picks, std::vector<int>{1});
  // The model moves the pick back to 0 silently. The posted Down then moves it to 1 as a user
  // pick.
  list.selectedIndex = 0;
  form.Invalidate();
  ::SetFocus(combo);
  ::PostMessageW(combo, WM_KEYDOWN, VK_DOWN, 0);  // the keyboard's way down the rows
  host_.ProcessMessages();
  EXPECT_EQ(list.selectedIndex, 1);
  // Both picks were the user's and moved the row, so each counts: {1, 1}.
  EXPECT_EQ(picks, (std::vector<int>{1, 1}));

  // Esc in the open list closes the list; in the closed one it is the form's.
  form.keys.clear();
  ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // The first Esc only closes the dropped list and never reaches the form. The second, with the
  // list closed, does. Neither changes the pick.
  ASSERT_TRUE(::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  ::PostMessageW(combo, WM_KEYDOWN, VK_ESCAPE, 0);
  host_.ProcessMessages();
  EXPECT_FALSE(::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(form.keys.empty());
  ::PostMessageW(combo, WM_KEYDOWN, VK_ESCAPE, 0);
  host_.ProcessMessages();
  EXPECT_EQ(form.keys, std::vector<int>{VK_ESCAPE});
  EXPECT_EQ(picks, (std::vector<int>{1, 1}));
}

// What the picker shows, as a model value.
PickedTime Shown(HWND picker) {
  // DTM_GETSYSTEMTIME answers GDT_VALID when the picker holds a time. The fields are copied from
  // year to second.
  SYSTEMTIME st{};
  EXPECT_EQ(::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

// The user sets the picker: it changes, then tells its parent.
void UserSets(HWND form, HWND picker, SYSTEMTIME st) {
  ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  // Builds the DTN_DATETIMECHANGE notification the picker would send, with the same id and time,
  // and sends it to the form.
  NMDATETIMECHANGE change{};
  change.nmhdr.hwndFrom = picker;
  change.nmhdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(picker));
  change.nmhdr.code = DTN_DATETIMECHANGE;
  change.dwFlags = GDT_VALID;
  change.st = st;
  ::SendMessageW(form, WM_NOTIFY, change.nmhdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

TEST_F(NativeControlsTest, PickersShowTheirPartOfTheModelAndTheUsersChangeKeepsTheOther) {
  PlainForm form(host_, "PickerForm", 300, 200);
  Control& date = form.Add(ControlKind::DatePicker, "DatePicker1", {10, 10, 200, 22});
  Control& time = form.Add(ControlKind::TimePicker, "TimePicker1", {10, 40, 100, 22});
  date.picked = {2026, 12, 24, 7, 30, 15};
  time.picked = {2026, 12, 24, 7, 30, 15};
  std::vector<std::string> events;
  date.onChange = [&] { events.push_back("date"); };
  time.onChange = [&] { events.push_back("time"); };
  host_.Show(form);
  const HWND window = host_.WindowOf(form);
  const HWND datePicker = host_.NativeWindowOf(form, "DatePicker1");
  const HWND timePicker = host_.NativeWindowOf(form, "TimePicker1");
  ASSERT_NE(datePicker, nullptr);
  ASSERT_NE(timePicker, nullptr);
  EXPECT_TRUE(::GetWindowLongPtrW(datePicker, GWL_STYLE) & DTS_LONGDATEFORMAT);
  EXPECT_TRUE(::GetWindowLongPtrW(timePicker, GWL_STYLE) & DTS_UPDOWN);
  // Split each value into its date half and its time half, so each picker is checked only on the
  // part it shows.
  const auto date3 = [](const PickedTime& t) { return std::tuple(t.year, t.month, t.day); };
  const auto time3 = [](const PickedTime& t) { return std::tuple(t.hour, t.minute, t.second); };
  EXPECT_EQ(date3(Shown(datePicker)), std::tuple(2026, 12, 24));
  EXPECT_EQ(time3(Shown(timePicker)), std::tuple(7, 30, 15));

  // The model moves: the pickers follow, and nobody is told.
  date.picked = {2027, 2, 28, 7, 30, 15};
  // Only the hour changes; the picker must still show the rest of the model's time.
  time.picked.hour = 23;
  form.Invalidate();
  EXPECT_EQ(date3(Shown(datePicker)), std::tuple(2027, 2, 28));
  EXPECT_EQ(time3(Shown(timePicker)), std::tuple(23, 30, 15));
  EXPECT_TRUE(events.empty());

  // The user's date keeps the model's time, the user's time keeps its date.
  UserSets(window, datePicker, SYSTEMTIME{2028, 3, 0, 4, 1, 2, 3, 0});
  // SYSTEMTIME is year, month, day of week, day, hour, minute, second, ms. So 2028-03-04 01:02:03
  // changes only the date, and the model's 07:30:15 is kept.
  EXPECT_EQ(date.picked, (PickedTime{2028, 3, 4, 7, 30, 15}));
  UserSets(window, timePicker, SYSTEMTIME{1999, 1, 0, 1, 9, 45, 0, 0});
  // The time picker takes 09:45:00 and keeps the model's date 2026-12-24, ignoring the 1999 date
  // it was given.
  EXPECT_EQ(time.picked, (PickedTime{2026, 12, 24, 9, 45, 0}));
  UserSets(window, timePicker, SYSTEMTIME{1998, 5, 0, 5, 9, 45, 0, 0});  // same time of day
  // The last set changed no time of day, so it raised no event: one date event and one time event
  // in all.
  EXPECT_EQ(events, (std::vector<std::string>{"date", "time"}));

  // Hidden is hidden, disabled is disabled; Esc in a picker is the form's.
  date.visible = false;
  time.enabled = false;
  form.Invalidate();
  EXPECT_FALSE(::IsWindowVisible(datePicker));
  EXPECT_TRUE(::IsWindowVisible(timePicker));
  EXPECT_FALSE(::IsWindowEnabled(timePicker));
  date.visible = true;
  time.enabled = true;
  form.Invalidate();
  // Each picker gets focus before its Esc, and each Esc is pumped on its own.
  for (const HWND picker : {datePicker, timePicker}) {
    ::SetFocus(picker);
    ::PostMessageW(picker, WM_KEYDOWN, VK_ESCAPE, 0);
    host_.ProcessMessages();
  }
  EXPECT_EQ(form.keys, (std::vector<int>{VK_ESCAPE, VK_ESCAPE}));
}

TEST_F(NativeControlsTest, HintsFollowTheVisibleControlsThatHaveThem) {
  PlainForm form(host_, "HintForm", 200, 100);
  // Plain has no hint, so it must get no tool.
  form.Add(ControlKind::Image, "Plain", {0, 0, 16, 16});
  // Mark1 and Mark2 cover the same spot; whichever is visible decides the hint there.
  Control& first = form.Add(ControlKind::Image, "Mark1", {40, 40, 16, 16});
  Control& second = form.Add(ControlKind::Image, "Mark2", {40, 40, 16, 16});
  first.hint = "System";
  second.hint = "Virus";
  second.visible = false;
  host_.Show(form);
  const HWND tooltip = host_.TooltipOf(form);
  ASSERT_NE(tooltip, nullptr);
  const auto tools = [&] { return ::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0); };
  // Asks for the text of the tool registered on the form's window under the given id, into an
  // 80-character buffer.
  const auto textOf = [&](UINT_PTR id) {
    wchar_t text[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = host_.WindowOf(form);
    tool.uId = id;
    tool.lpszText = text;
    ::SendMessageW(tooltip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
    return std::wstring(text);
  };
  // A single tool: the hidden control and the control with no hint are not registered.
  EXPECT_EQ(tools(), 1);
  EXPECT_EQ(textOf(2), L"System");
  // The one in front changes: so does the hint at that place.
  first.visible = false;
  second.visible = true;
  form.Invalidate();
  EXPECT_EQ(tools(), 1);
  EXPECT_EQ(textOf(3), L"Virus");
}

}  // namespace
}  // namespace korvane
