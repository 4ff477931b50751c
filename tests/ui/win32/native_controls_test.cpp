// The check list and the text box as real child windows: the model goes into
// them, and the user's check marks and selection come back into the model.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane
