// The check list, the report list and the text box as real child windows: the model goes into
// them, and the user's check marks and selection come back into the model.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/win32/win32_host.h"

namespace korvane {
namespace {

class PlainForm : public Form {
 public:
  using Form::Form;
  std::vector<int> keys;

 protected:
  void OnKeyDown(int key) override { keys.push_back(key); }
};

std::wstring ItemText(HWND list, int index) {
  wchar_t buffer[128] = {};
  ListView_GetItemText(list, index, 0, buffer, 128);
  return buffer;
}

class NativeControlsTest : public ::testing::Test {
 protected:
  Win32UiHost host_;
};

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
  EXPECT_TRUE(events.empty());  // putting the model in is not the user's doing

  // The model changes: the list follows.
  rows.itemChecked = {true, true, true};
  rows.selectedIndex = 2;
  form.Invalidate();
  EXPECT_TRUE(ListView_GetCheckState(list, 0));
  EXPECT_TRUE(ListView_GetCheckState(list, 2));
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_SELECTED), 2);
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
  EXPECT_EQ(rows.itemChecked, std::vector<bool>{true});
  EXPECT_EQ(events, (std::vector<std::string>{"change", "click 0"}));
  rows.items = {"x.reg", "y.reg"};
  rows.itemChecked = {false, false};
  form.Invalidate();
  events.clear();
  ListView_SetItemState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(rows.selectedIndex, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"change", "click 1"}));

  // Esc pressed in the list (inside its container) still reaches the form.
  ::PostMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
  host_.ProcessMessages();
  EXPECT_EQ(form.keys, std::vector<int>{VK_ESCAPE});
}

TEST_F(NativeControlsTest, TextBoxIsReadOnlyScrollsBothWaysAndBreaksLinesAtEveryLineEnd) {
  PlainForm form(host_, "TextBoxForm", 400, 300);
  Control& box = form.Add(ControlKind::TextBox, "PreViewList", {10, 10, 321, 200});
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
  EXPECT_EQ(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 4);
  wchar_t text[128] = {};
  ::GetWindowTextW(edit, text, 128);
  EXPECT_EQ(std::wstring(text), L"first\r\nsecond\r\nthird\r\nfourth with a NUL x");

  ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  host_.ProcessMessages();
  EXPECT_EQ(form.keys, std::vector<int>{VK_ESCAPE});

  box.text = "replaced";
  form.Invalidate();
  ::GetWindowTextW(edit, text, 128);
  EXPECT_EQ(std::wstring(text), L"replaced");
}

std::wstring CellText(HWND list, int row, int column) {
  wchar_t buffer[128] = {};
  ListView_GetItemText(list, row, column, buffer, 128);
  return buffer;
}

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
void CALLBACK PickSecondEntry(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) ::PostMessageW(g_menuOwner, WM_KEYDOWN, key, 0);
}

TEST_F(NativeControlsTest, ListViewShowsColumnsRowsAndMarksAndItsMenuRunsTheChosenItem) {
  PlainForm form(host_, "ListForm", 420, 300);
  Control& list = form.Add(ControlKind::ListView, "InfoList", {10, 10, 400, 200});
  list.gridLines = true;
  list.columns = {{"", 30}, {"User", 70}, {"Program name", 100}, {"Location", 190}};
  list.smallImages = {std::make_shared<const Bitmap>(16, 16, Rgb{0, 160, 0}),
                      std::make_shared<const Bitmap>(16, 16, Rgb{0, 0, 200})};
  list.rows = {{"", "me", "Tray", "C:\\tray.exe"}, {"", "All users", "Sync \xC3\xBC", "sync.exe"}};
  list.rowImages = {1, -1};
  std::vector<std::string> events;
  list.onChange = [&] { events.push_back("change " + std::to_string(list.selectedIndex)); };
  list.popupMenu = {{"MenuItem1", "Open folder", [&] { events.push_back("MenuItem1"); }},
                    {"MenuItem2", "Launch software", [&] { events.push_back("MenuItem2"); }}};
  host_.Show(form);

  const HWND container = host_.NativeWindowOf(form, "InfoList");
  ASSERT_NE(container, nullptr);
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
  list.selectedIndex = 1;
  form.Invalidate();
  EXPECT_EQ(ListView_GetNextItem(view, -1, LVNI_SELECTED), 1);
  EXPECT_TRUE(events.empty());
  ListView_SetItemState(view, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  host_.ProcessMessages();
  EXPECT_EQ(list.selectedIndex, 0);
  ListView_SetItemState(view, -1, 0, LVIS_SELECTED);
  host_.ProcessMessages();
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_EQ(events, (std::vector<std::string>{"change 0", "change -1"}));
  events.clear();

  // The context menu (as the list sends it on a right-click) runs the chosen
  // entry; Esc and F1 in the list reach the form.
  g_menuOwner = host_.WindowOf(form);
  ::SetTimer(nullptr, 0, 100, PickSecondEntry);
  RECT place;
  ::GetWindowRect(view, &place);
  ::SendMessageW(view, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view),
                 MAKELPARAM(place.left + 20, place.top + 30));
  EXPECT_EQ(events, std::vector<std::string>{"MenuItem2"});
  ::PostMessageW(view, WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageW(view, WM_KEYDOWN, VK_F1, 0);
  host_.ProcessMessages();
  EXPECT_EQ(form.keys, (std::vector<int>{VK_ESCAPE, VK_F1}));
}

TEST_F(NativeControlsTest, HintsFollowTheVisibleControlsThatHaveThem) {
  PlainForm form(host_, "HintForm", 200, 100);
  form.Add(ControlKind::Image, "Plain", {0, 0, 16, 16});
  Control& first = form.Add(ControlKind::Image, "Mark1", {40, 40, 16, 16});
  Control& second = form.Add(ControlKind::Image, "Mark2", {40, 40, 16, 16});
  first.hint = "System";
  second.hint = "Virus";
  second.visible = false;
  host_.Show(form);
  const HWND tooltip = host_.TooltipOf(form);
  ASSERT_NE(tooltip, nullptr);
  const auto tools = [&] { return ::SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0); };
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
