// The Win32 host with real windows (on the test run's X display under Wine):
// placement, shape, hit test, input routing, native check boxes, timers, modal
// loops, clips in media panels and the end of a form's window.
#include <gtest/gtest.h>
#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/wide.h"
#include "ui/form.h"
#include "ui/region.h"
#include "ui/win32/win32_host.h"

namespace korvane {
namespace {

// Records what the host delivers to a form: counts of showings and closings and the keys in order.
// It also lets a test veto closing, set the drag strip and run its own code from OnShow.
class TestForm : public Form {
 public:
  using Form::Form;
  // Only y is consulted, against the form's screen top plus the strip. With a top of 100 and a
  // strip of 40, y 139 drags and y 140 does not. A strip of 0 makes no point inside the window
  // draggable.
  bool IsDragPoint(int, int y) const override { return y < position.top + dragStrip; }

  int dragStrip = 0;
  bool allowClose = true;
  int shows = 0, closes = 0;
  std::vector<int> keys;
  // Runs inside OnShow after shows is counted, so a test can close this form or show another while
  // the host is still in the middle of showing it.
  std::function<void()> whenShown;

 protected:
  void OnShow() override {
    ++shows;
    if (whenShown) whenShown();
  }
  // canClose is assigned, not combined, so allowClose alone decides whether a close request goes
  // through.
  void OnCloseQuery(bool& canClose) override { canClose = allowClose; }
  void OnClose() override { ++closes; }
  void OnKeyDown(int key) override { keys.push_back(key); }
};

// MAKELPARAM puts x in the low word and y in the high word, the layout that mouse and hit-test
// messages carry.
LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

// Each test gets a fresh host. Forms are locals of the test body, so they are destroyed before
// this member host.
class HostTest : public ::testing::Test {
 protected:
  // Pumps until `done` or about three seconds.
  bool PumpUntil(const std::function<bool()>& done) {
    // The deadline is 3000 ms from now. The 64-bit tick count does not wrap during a run the way
    // the 32-bit one can.
    const ULONGLONG end = ::GetTickCount64() + 3000;
    while (!done()) {
      // Returns false instead of failing here, so the caller's EXPECT_TRUE reports which wait
      // timed out.
      if (::GetTickCount64() > end) return false;
      // The host's own message pump dispatches what is queued. The short sleep keeps the wait from
      // spinning the processor.
      host_.ProcessMessages();
      ::Sleep(1);
    }
    return true;
  }
  // Reads one pixel of what is on screen, in the window's client coordinates, and splits the
  // COLORREF into channels so it compares with the model's Rgb values.
  static Rgb ScreenColour(HWND hwnd, int x, int y) {
    HDC dc = ::GetDC(hwnd);
    const COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(hwnd, dc);
    return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
  }

  // Owned by the fixture; every form in these tests is built against it and talks to the system
  // only through it.
  Win32UiHost host_;
};

// Checks the first showing: a borderless popup with the application's taskbar style, centred and
// clipped to the skin region. It also checks that a move by the user is remembered across a hide.
TEST_F(HostTest, ShowMakesACentredShapedPopupThatKeepsItsPlace) {
  TestForm form(host_, "Shaped", 120, 80);
  // The caption is UTF-8 (two bytes for ü) and must come out as the one UTF-16 character in the
  // window title below.
  form.caption = "Korvane \xC3\xBC test";
  Bitmap skin(120, 80, Rgb{200, 200, 200});
  // Paints a white triangle in the top-left corner: row y gets 4 - y white pixels, so row 0 covers
  // x 0..3 and row 3 only x 0. The region checks expect (0,0) left out and (4,0), the first grey
  // pixel of row 0, kept.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4 - y; ++x) skin.SetPixel(x, y, kWhite);
  form.region = RegionFromBitmap(skin, 5);
  form.background = Rgb{0, 128, 255};
  // No window exists until the first Show, so WindowOf is null here.
  EXPECT_EQ(host_.WindowOf(form), nullptr);

  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.shows, 1);
  // The popup carries no caption, sizing frame or system menu, so the form's own painting is the
  // whole window.
  const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
  // The first form shown gets WS_EX_APPWINDOW; a later form checked at the end of this test does
  // not.
  EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  wchar_t title[64] = {};
  ::GetWindowTextW(hwnd, title, 64);
  EXPECT_EQ(std::wstring(title), L"Korvane \u00FC test");

  RECT place, work;
  ASSERT_TRUE(::GetWindowRect(hwnd, &place));
  ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(place.right - place.left, 120);
  EXPECT_EQ(place.bottom - place.top, 80);
  // Centring uses integer division inside the work area. With a work area from 0 to 1024, left is
  // (1024 - 120) / 2 = 452.
  EXPECT_EQ(place.left, work.left + (work.right - work.left - 120) / 2);
  EXPECT_EQ(place.top, work.top + (work.bottom - work.top - 80) / 2);
  // After placing the window, the host writes the real screen position back into the form.
  EXPECT_EQ(form.position.left, place.left);
  EXPECT_EQ(form.position.top, place.top);

  // GetWindowRgn copies into a region that already exists, so an empty one is made to receive it
  // and deleted afterwards.
  HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(::GetWindowRgn(hwnd, shape), ERROR);
  EXPECT_FALSE(::PtInRegion(shape, 0, 0));
  EXPECT_TRUE(::PtInRegion(shape, 4, 0));
  EXPECT_TRUE(::PtInRegion(shape, 60, 40));
  ::DeleteObject(shape);

  // Painted from the form, and repainted when the form says it changed.
  ::UpdateWindow(hwnd);
  // UpdateWindow forces the pending paint to run now, so the pixel read sees the form's background
  // and not an unpainted window.
  EXPECT_EQ(ScreenColour(hwnd, 60, 40), form.background);
  // The fill control spans x 50..70 and y 30..50, so the sampled point (60,40) lies inside it. A
  // fillWidth of 20 covers the whole control width.
  Control& fill = form.Add(ControlKind::ProgressFill, "Bar", {50, 30, 20, 20});
  fill.fillWidth = 20;
  fill.fillColour = Rgb{255, 0, 0};
  // Only Invalidate tells the host to repaint. Without it the sample would still show the
  // background colour.
  form.Invalidate();
  ::UpdateWindow(hwnd);
  EXPECT_EQ(ScreenColour(hwnd, 60, 40), fill.fillColour);

  // Moved by the user: the form learns its place and keeps it across a hide.
  ::SetWindowPos(hwnd, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // SetWindowPos delivers its position-changed message before returning, so the host has updated
  // form.position by this check.
  EXPECT_EQ(form.position.left, 50);
  EXPECT_EQ(form.position.top, 60);
  host_.Hide(form);
  EXPECT_FALSE(::IsWindowVisible(hwnd));
  EXPECT_FALSE(form.Visible());
  host_.Show(form);
  ASSERT_TRUE(::GetWindowRect(hwnd, &place));
  EXPECT_EQ(place.left, 50);
  EXPECT_EQ(place.top, 60);
  // Hiding keeps the same window, and showing again reuses it at the remembered place instead of
  // centring it anew.
  EXPECT_EQ(host_.WindowOf(form), hwnd);

  // Later forms are not the application's window.
  TestForm second(host_, "Second", 50, 50);
  // A position set before the first showing replaces centring for that form.
  second.position = ScreenPosition{10, 20};  // chosen before the first showing
  host_.Show(second);
  ASSERT_NE(host_.WindowOf(second), nullptr);
  // Only the first form gets the application style, so the taskbar shows a single entry.
  EXPECT_FALSE(::GetWindowLongPtrW(host_.WindowOf(second), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  ASSERT_TRUE(::GetWindowRect(host_.WindowOf(second), &place));
  EXPECT_EQ(place.left, 10);
  EXPECT_EQ(place.top, 20);
}

// Checks that RaiseToTop changes the stacking order without making the window topmost.
TEST_F(HostTest, RaiseToTopPutsTheFormAboveOthersWithoutPinningIt) {
  TestForm below(host_, "Below", 60, 60), above(host_, "Above", 60, 60);
  host_.Show(below);
  host_.Show(above);
  const HWND low = host_.WindowOf(below), high = host_.WindowOf(above);
  // True when `first` comes before `second` in the z-order, top down.
  const auto over = [](HWND first, HWND second) {
    // Walks the top-level windows from the top down and answers with whichever of the two it meets
    // first; false if it meets neither.
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
      if (w == first) return true;
      if (w == second) return false;
    }
    return false;
  };
  // The form shown last starts above the earlier one.
  ASSERT_TRUE(over(high, low));
  host_.RaiseToTop(below);
  EXPECT_TRUE(over(low, high));
  // Without WS_EX_TOPMOST, other windows can still cover the raised form later.
  EXPECT_FALSE(::GetWindowLongPtrW(low, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Checks that the hit test turns the form's drag area into a caption hit.
TEST_F(HostTest, HitTestDragsWhereTheFormSays) {
  TestForm form(host_, "Drag", 100, 100);
  form.dragStrip = 40;
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  ASSERT_NE(hwnd, nullptr);
  const int left = form.position.left, top = form.position.top;
  // WM_NCHITTEST carries screen coordinates. top + 39 is the last row of a 40-pixel strip, and top
  // + 40 is the first row below it.
  EXPECT_EQ(::SendMessageW(hwnd, WM_NCHITTEST, 0, Point(left + 50, top + 39)), HTCAPTION);
  EXPECT_EQ(::SendMessageW(hwnd, WM_NCHITTEST, 0, Point(left + 50, top + 40)), HTCLIENT);
  // The strip is read again at each hit test, so changing it takes effect with no new Show.
  form.dragStrip = 0;
  EXPECT_EQ(::SendMessageW(hwnd, WM_NCHITTEST, 0, Point(left + 50, top + 1)), HTCLIENT);
}

// Checks that a click counts only when press and release land on the same control.
TEST_F(HostTest, AClickIsAPressAndAReleaseOnOneControl) {
  TestForm form(host_, "Mouse", 100, 50);
  int clicksA = 0, clicksB = 0, movesB = 0;
  form.Add(ControlKind::Label, "A", {0, 0, 50, 50}).onClick = [&] { ++clicksA; };
  Control& b = form.Add(ControlKind::Label, "B", {50, 0, 50, 50});
  b.onClick = [&] { ++clicksB; };
  b.onMouseMove = [&] { ++movesB; };
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  ASSERT_NE(hwnd, nullptr);

  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 10));
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, Point(20, 30));
  // Press (10,10) and release (20,30) both lie in A's 0..50 box, so moving inside the control
  // still makes one click.
  EXPECT_EQ(clicksA, 1);
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 10));
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, Point(60, 10));  // released on B
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, Point(60, 10));  // a release without a press
  // A press on A with a release on B clicks neither. The host clears the pressed control on
  // release, so the second release has no press to pair with.
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, Point(75, 25));
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, Point(25, 25));
  // Only the move to (75,25) is over B; the move to (25,25) is over A, which has no move handler.
  EXPECT_EQ(movesB, 1);
}

// Checks that the cursor comes from the control under it, with the host-wide wait shape overriding
// it.
TEST_F(HostTest, TheCursorFollowsTheControlAndTheWaitShape) {
  TestForm form(host_, "Cursor", 100, 50);
  form.Add(ControlKind::Label, "Link", {0, 0, 50, 50}).cursor = CursorKind::Hand;
  form.Add(ControlKind::Label, "Plain", {50, 0, 50, 50});
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  ASSERT_NE(hwnd, nullptr);
  // WM_SETCURSOR carries no point, so the cursor is first placed at the spot to test and then the
  // message the system would send is sent.
  const auto cursorAt = [&](int x, int y) {
    ::SetCursorPos(form.position.left + x, form.position.top + y);
    ::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return ::GetCursor();
  };
  // System cursors are shared, so each load returns the same handle and the cursors can be
  // compared by handle.
  const HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
  const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
  EXPECT_EQ(cursorAt(10, 10), hand);
  EXPECT_EQ(cursorAt(60, 10), arrow);
  // A disabled control's hand cursor falls back to the arrow.
  form.Get("Link").enabled = false;
  EXPECT_EQ(cursorAt(10, 10), arrow);
  form.Get("Link").enabled = true;
  // The wait shape applies over every control until Arrow is set again, after which Link's own
  // hand returns.
  host_.SetCursor(CursorShape::Wait);
  EXPECT_EQ(cursorAt(10, 10), wait);
  host_.SetCursor(CursorShape::Arrow);
  EXPECT_EQ(cursorAt(10, 10), hand);
}

// Checks that a check box becomes a real child button that follows the model and reports the
// user's changes.
TEST_F(HostTest, CheckBoxMirrorsTheModelAndReportsTheUser) {
  TestForm form(host_, "Checks", 200, 100);
  Control& box = form.Add(ControlKind::CheckBox, "Remember", {10, 10, 120, 20});
  box.text = "Remember me";
  std::vector<std::string> events;
  // The handler reads box.checked, so the recorded text shows the model was updated before
  // onChange ran.
  box.onChange = [&] { events.push_back(box.checked ? "change on" : "change off"); };
  box.onClick = [&] { events.push_back("click"); };
  // A media panel has no native window until a clip is opened in it.
  form.Add(ControlKind::MediaPanel, "NotYetNative", {10, 40, 100, 40});
  host_.Show(form);
  const HWND child = host_.NativeWindowOf(form, "Remember");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(host_.NativeWindowOf(form, "NotYetNative"), nullptr);
  EXPECT_EQ(::GetParent(child), host_.WindowOf(form));
  wchar_t text[64] = {};
  ::GetWindowTextW(child, text, 64);
  EXPECT_EQ(std::wstring(text), L"Remember me");
  RECT place;
  ::GetWindowRect(child, &place);
  ::MapWindowPoints(HWND_DESKTOP, host_.WindowOf(form), reinterpret_cast<POINT*>(&place), 2);
  // MapWindowPoints turned both corners from screen coordinates into the form's client
  // coordinates, so they match the bounds: left 10, top 10, right 10 + 120 = 130.
  EXPECT_EQ(place.left, 10);
  EXPECT_EQ(place.top, 10);
  EXPECT_EQ(place.right, 130);
  EXPECT_TRUE(::IsWindowVisible(child));
  EXPECT_EQ(::SendMessageW(child, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  // Three model changes are pushed into the native control together by the one Invalidate below.
  box.checked = true;
  box.text = "Changed";
  box.enabled = false;
  form.Invalidate();
  EXPECT_EQ(::SendMessageW(child, BM_GETCHECK, 0, 0), BST_CHECKED);
  ::GetWindowTextW(child, text, 64);
  EXPECT_EQ(std::wstring(text), L"Changed");
  EXPECT_FALSE(::IsWindowEnabled(child));

  box.enabled = true;
  form.Invalidate();
  ::SendMessageW(child, BM_CLICK, 0, 0);  // the user unticks it
  // BM_CLICK toggles the box as a user would. The host writes the new state into the model and
  // raises onChange before onClick.
  EXPECT_FALSE(box.checked);
  EXPECT_EQ(events, (std::vector<std::string>{"change off", "click"}));

  box.visible = false;
  form.Invalidate();
  EXPECT_FALSE(::IsWindowVisible(child));
  // Hiding only hides the child; the same window handle stays in place for the control.
  EXPECT_EQ(host_.NativeWindowOf(form, "Remember"), child);  // hidden, not remade
}

// Checks that keys reach the form whether they arrive at its own window or at a child window
// inside it.
TEST_F(HostTest, KeysReachTheFormFromItsWindowAndItsChildren) {
  TestForm form(host_, "Keys", 200, 100);
  form.Add(ControlKind::CheckBox, "Box", {10, 10, 100, 20}).text = "Box";
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  const HWND child = host_.NativeWindowOf(form, "Box");
  ASSERT_TRUE(hwnd && child);
  // A multi-line text box of our own keeps Enter for its new lines.
  const HWND edit =
      ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 10,
                        40, 100, 40, hwnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // This edit control was made outside the host, as a child of the form with ES_WANTRETURN. The
  // wParam of 1 on its key is the repeat count.
  ASSERT_NE(edit, nullptr);

  ::PostMessageW(hwnd, WM_KEYDOWN, VK_F1, 0);
  ::PostMessageW(child, WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageW(child, WM_KEYDOWN, 'A', 0);
  ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
  // Posted keys need the pump. All four must reach the form in the order they were posted.
  EXPECT_TRUE(PumpUntil([&] { return form.keys.size() >= 4; }));
  EXPECT_EQ(form.keys, (std::vector<int>{VK_F1, VK_ESCAPE, 'A', VK_RETURN}));
  // The edit must still receive Return and insert a line, so the host passes the key on instead of
  // swallowing it.
  EXPECT_TRUE(PumpUntil([&] { return ::GetWindowTextLengthW(edit) > 0; }));
}

// Checks that each timer ticks only while enabled and that late timer messages are ignored.
TEST_F(HostTest, TimersTickOnlyWhileEnabled) {
  TestForm form(host_, "Timers", 50, 50);
  int early = 0, late = 0;
  form.AddTimer("Early", 10, [&] { ++early; });
  form.AddTimer("Late", 10, [&] { ++late; });
  // Enabling before any window exists is remembered and takes effect when Show makes the window.
  form.EnableTimer("Early", true);  // before the window exists
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return early >= 2; }));
  // Late was never enabled, so it stays at zero while Early ticks twice.
  EXPECT_EQ(late, 0);
  form.EnableTimer("Late", true);
  EXPECT_TRUE(PumpUntil([&] { return late >= 2; }));

  form.EnableTimer("Early", false);
  form.EnableTimer("Late", false);
  // Snapshot taken after both timers are stopped; nothing may raise Early's count past it.
  const int stopped = early;
  ::SendMessageW(hwnd, WM_TIMER, 1, 0);   // one already queued when it stopped
  ::SendMessageW(hwnd, WM_TIMER, 99, 0);  // no such timer
  ::Sleep(50);
  // The host must drop a WM_TIMER for a stopped timer and for an id it never set, including
  // messages still queued when the timer stopped.
  host_.ProcessMessages();
  EXPECT_EQ(early, stopped);
}

// Checks that ShowModal disables the other forms, runs until the dialog closes, and then enables
// them again.
TEST_F(HostTest, ShowModalDisablesTheOtherWindowsUntilTheFormCloses) {
  TestForm main(host_, "Main", 100, 100);
  host_.Show(main);
  const HWND mainWindow = host_.WindowOf(main);
  ASSERT_NE(mainWindow, nullptr);

  TestForm dialog(host_, "Dialog", 60, 40);
  bool mainEnabledDuringModal = true;
  int ticks = 0;
  // Closes on the third tick, after checking whether the main window is disabled while the modal
  // loop runs.
  dialog.AddTimer("Close", 20, [&] {
    if (++ticks < 3) return;
    mainEnabledDuringModal = ::IsWindowEnabled(mainWindow) != FALSE;
    dialog.Close();
  });
  dialog.EnableTimer("Close", true);
  // Returns only once the dialog has closed; its own timer drives the loop until then.
  host_.ShowModal(dialog);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(mainEnabledDuringModal);
  // After the loop, the main window is enabled again.
  EXPECT_TRUE(::IsWindowEnabled(mainWindow));
  // A modal end leaves the window hidden but kept, and OnClose has run exactly once.
  EXPECT_TRUE(dialog.ModalDone());
  EXPECT_FALSE(dialog.Visible());
  EXPECT_FALSE(::IsWindowVisible(host_.WindowOf(dialog)));
  EXPECT_EQ(dialog.closes, 1);

  // A form that closes while it is being shown never enters the loop.
  dialog.EnableTimer("Close", false);
  // A close from inside OnShow makes ShowModal return at once. OnClose is still counted, and the
  // main window is left enabled.
  dialog.whenShown = [&] { dialog.Close(); };
  host_.ShowModal(dialog);
  EXPECT_EQ(dialog.closes, 2);
  EXPECT_TRUE(::IsWindowEnabled(mainWindow));
}

// Checks that a dialog whose window already exists is enabled for its own modal loop even though
// an outer modal loop disabled it.
TEST_F(HostTest, ADialogMadeBeforeAPageTakesInputWhenThePageShowsIt) {
  TestForm main(host_, "Main", 100, 100);
  TestForm page(host_, "Page", 80, 80);
  TestForm dialog(host_, "Dialog", 60, 40);
  host_.Show(main);
  dialog.whenShown = [&] { dialog.Close(); };
  // Closes at once, but leaves the dialog's window behind, so the page's modal loop finds and
  // disables it along with the main window.
  host_.ShowModal(dialog);  // its window exists from now on
  bool enabledInDialog = false, disabledAfter = false;
  dialog.whenShown = nullptr;
  // Runs inside the dialog's own loop and records whether the dialog's window is enabled there.
  dialog.AddTimer("Close", 20, [&] {
    enabledInDialog = ::IsWindowEnabled(host_.WindowOf(dialog)) != FALSE;
    dialog.Close();
  });
  page.whenShown = [&] {
    dialog.EnableTimer("Close", true);
    host_.ShowModal(dialog);  // the page's modal loop disabled it
    dialog.EnableTimer("Close", false);
    // Once the inner loop ends, the dialog is back to the disabled state the page's loop gave it.
    disabledAfter = ::IsWindowEnabled(host_.WindowOf(dialog)) == FALSE;
    page.Close();
  };
  host_.ShowModal(page);
  EXPECT_TRUE(enabledInDialog);
  EXPECT_TRUE(disabledAfter);  // as the page's loop left it, until the page ends
  // When the page's loop ends, every window it disabled is enabled again.
  EXPECT_TRUE(::IsWindowEnabled(host_.WindowOf(dialog)));
}

// Checks that a modal form is owned by the form active when ShowModal was called, only while it is
// shown.
TEST_F(HostTest, AModalFormIsOwnedByTheFormItIsShownFromWhileItIsShown) {
  TestForm main(host_, "Main", 100, 100);
  TestForm page(host_, "Page", 80, 80);
  TestForm dialog(host_, "Dialog", 60, 40);
  host_.Show(main);
  const HWND mainWindow = host_.WindowOf(main);
  ASSERT_NE(mainWindow, nullptr);
  HWND pageOwner = nullptr, dialogOwner = nullptr, activeInDialog = nullptr,
       activeInPage = nullptr;
  // The owner and the active form are read inside OnShow, while the modal showing is still going
  // on.
  dialog.whenShown = [&] {
    dialogOwner = ::GetWindow(host_.WindowOf(dialog), GW_OWNER);
    activeInDialog = host_.ActiveFormWindow();
    dialog.Close();
  };
  page.whenShown = [&] {
    pageOwner = ::GetWindow(host_.WindowOf(page), GW_OWNER);
    host_.ShowModal(dialog);  // a message from the page
    activeInPage = host_.ActiveFormWindow();
    page.Close();
  };
  host_.ShowModal(page);
  // The page was owned by the visible main form. The dialog was owned by the page, which was
  // active when the page's handler showed it.
  EXPECT_EQ(pageOwner, mainWindow);
  EXPECT_EQ(dialogOwner, host_.WindowOf(page));
  // What the shell opens is owned by the same windows.
  EXPECT_EQ(activeInDialog, host_.WindowOf(dialog));
  EXPECT_EQ(activeInPage, host_.WindowOf(page));
  EXPECT_EQ(::GetWindow(host_.WindowOf(page), GW_OWNER), nullptr);
  EXPECT_EQ(::GetWindow(host_.WindowOf(dialog), GW_OWNER), nullptr);

  // The same dialog shown from the main window belongs to it this time; with
  // every form hidden (the wizard hides its welcome page) it belongs to nobody.
  dialogOwner = nullptr;
  // The dialog's whenShown still records its owner, and this time it closes at once from the main
  // form.
  host_.ShowModal(dialog);
  EXPECT_EQ(dialogOwner, mainWindow);
  // With every form hidden, ActiveFormWindow has no form to return.
  host_.Hide(main);
  EXPECT_EQ(host_.ActiveFormWindow(), nullptr);
  host_.ShowModal(dialog);
  EXPECT_EQ(dialogOwner, nullptr);
}

// Checks that a quit message posted during a modal showing ends that showing and still ends the
// outer Run.
TEST_F(HostTest, QuitEndsTheModalLoopAndStillEndsTheApplication) {
  TestForm form(host_, "Quitting", 60, 40);
  // The quit is posted from inside ShowModal, while the form is being shown.
  form.whenShown = [] { ::PostQuitMessage(7); };
  host_.ShowModal(form);
  EXPECT_FALSE(form.Visible());
  // Ending by quit is not a close, so OnClose does not run.
  EXPECT_EQ(form.closes, 0);
  // Run returns the quit code 7 that the modal loop put back for it.
  EXPECT_EQ(host_.Run(), 7);  // the quit was left for the outer loop
}

// Checks that a close request asks the form first and only hides the window when allowed.
TEST_F(HostTest, CloseRequestsAskTheForm) {
  TestForm form(host_, "Closing", 60, 40);
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  form.allowClose = false;
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  // With the veto in place, the window stays visible and OnClose does not run.
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  EXPECT_EQ(form.closes, 0);
  form.allowClose = true;
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindowVisible(hwnd));
  // An allowed close hides the window but does not destroy it, so a later Show reuses it.
  EXPECT_TRUE(::IsWindow(hwnd));  // hidden, kept for the next showing
  EXPECT_EQ(form.closes, 1);
}

// Checks that Forget and destroying the form both destroy the window and stop its timer.
TEST_F(HostTest, ForgetAndDestructionEndTheWindow) {
  TestForm form(host_, "Used", 60, 40);
  form.AddTimer("T", 10, [] {});
  form.EnableTimer("T", true);
  host_.Show(form);
  const HWND first = host_.WindowOf(form);
  ASSERT_NE(first, nullptr);
  // Forget destroys the window even while a timer is running, and WindowOf returns null
  // afterwards.
  host_.Forget(form);
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_EQ(host_.WindowOf(form), nullptr);
  // Showing after Forget builds a fresh window.
  host_.Show(form);  // shown again: a new window
  ASSERT_NE(host_.WindowOf(form), nullptr);

  auto perUse = std::make_unique<TestForm>(host_, "PerUse", 60, 40);
  int ticks = 0;
  perUse->AddTimer("T", 5, [&] { ++ticks; });
  perUse->EnableTimer("T", true);
  host_.Show(*perUse);
  const HWND second = host_.WindowOf(*perUse);
  ASSERT_NE(second, nullptr);
  // Destroying the form alone destroys its window, with no Forget call.
  perUse.reset();
  EXPECT_FALSE(::IsWindow(second));
  const int before = ticks;
  ::Sleep(30);
  // Any tick still queued for the destroyed form must be dropped, so the count stays where it was.
  host_.ProcessMessages();  // no tick may reach the deleted form
  EXPECT_EQ(ticks, before);
}

// Devices the media interface has open, in this process.
int OpenMediaDevices() {
  // The answer buffer holds 16 wide characters. mciSendString returns 0 on success; -1 tells
  // callers the query failed. std::stoi throws if the answer is not a number.
  wchar_t answer[16] = {};
  if (::mciSendStringW(L"sysinfo all quantity open", answer, 16, nullptr) != 0) return -1;
  return std::stoi(answer);
}

// The cleaner page's clip, from a folder whose name needs quoting and UTF-16.
TEST_F(HostTest, AMediaPanelPlaysItsClipInPlaceAndClosesWithTheForm) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  // The space in the folder name needs quoting in a media command string, and ü needs UTF-16.
  const std::wstring folder = std::wstring(temp) + L"Korvane clip \u00FC";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring clipFile = folder + L"\\Korvane.avi";
  // The clip named by KORVANE_ANIM_FILE is reached through the Z: drive, which Wine maps to the
  // Unix root. FALSE lets an earlier copy be overwritten.
  ASSERT_TRUE(::CopyFileW(ToWide("Z:" KORVANE_ANIM_FILE).c_str(), clipFile.c_str(), FALSE));

  TestForm form(host_, "Media", 300, 160);
  form.background = Rgb{0, 0, 128};
  // The fields are left, top, width and height, as the comparison with the video window's
  // placement shows.
  const Rect bounds{24, 30, 252, 102};
  form.Add(ControlKind::MediaPanel, "Animate", bounds);
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  ASSERT_NE(hwnd, nullptr);
  const int devices = OpenMediaDevices();
  ASSERT_GE(devices, 0);

  // A missing file opens no device, so the device count, position -1 and absent native window are
  // all unchanged.
  EXPECT_FALSE(host_.MediaOpen(form, "Animate", FromWide(folder) + "\\Missing.avi"));
  EXPECT_EQ(OpenMediaDevices(), devices);
  EXPECT_EQ(host_.MediaPosition(form, "Animate"), -1);
  EXPECT_EQ(host_.NativeWindowOf(form, "Animate"), nullptr);

  // A successful open adds one device, stands at frame 0, and creates a child window of the form
  // that sits exactly on the panel bounds.
  ASSERT_TRUE(host_.MediaOpen(form, "Animate", FromWide(clipFile)));
  EXPECT_EQ(OpenMediaDevices(), devices + 1);
  EXPECT_EQ(host_.MediaPosition(form, "Animate"), 0);
  const HWND video = host_.NativeWindowOf(form, "Animate");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(::GetParent(video), hwnd);
  RECT place;
  ASSERT_TRUE(::GetWindowRect(video, &place));
  ::MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ((Rect{place.left, place.top, place.right - place.left, place.bottom - place.top}),
            bounds);

  host_.MediaPlay(form, "Animate");
  // While playing, the position advances with the pump. Waiting for frame 2 shows that playback is
  // running.
  EXPECT_TRUE(PumpUntil([&] { return host_.MediaPosition(form, "Animate") >= 2; }));
  // The picture, on the window colour, fills the panel over the form's blue.
  EXPECT_TRUE(::IsWindowVisible(video));
  // The corners of the video window show the window colour, while two pixels left of the panel the
  // form's background is still visible.
  EXPECT_EQ(ScreenColour(video, 1, 1), kWindowColour);
  EXPECT_EQ(ScreenColour(video, bounds.width - 2, 1), kWindowColour);
  EXPECT_EQ(ScreenColour(hwnd, bounds.left - 2, bounds.top + 1), form.background);

  // Rewind goes back to frame 0 and stops there, so the later pumping must not advance it.
  host_.MediaRewind(form, "Animate");
  EXPECT_EQ(host_.MediaPosition(form, "Animate"), 0);
  ::Sleep(600);  // more than two frames: stopped there, it stays
  host_.ProcessMessages();
  EXPECT_EQ(host_.MediaPosition(form, "Animate"), 0);

  // Close releases the device, destroys the video window and sets the position back to -1.
  host_.MediaClose(form, "Animate");
  EXPECT_EQ(host_.MediaPosition(form, "Animate"), -1);
  EXPECT_EQ(OpenMediaDevices(), devices);
  EXPECT_FALSE(::IsWindow(video));

  // Open again, then the form's window goes: so does the clip.
  ASSERT_TRUE(host_.MediaOpen(form, "Animate", FromWide(clipFile)));
  host_.MediaPlay(form, "Animate");
  // Forgetting the form also closes a clip that is still playing, so the device count returns to
  // where it started.
  host_.Forget(form);
  EXPECT_EQ(OpenMediaDevices(), devices);
  ::DeleteFileW(clipFile.c_str());
  ::RemoveDirectoryW(folder.c_str());
}

// Checks that a form forgotten from its own click handler is not touched after its window is gone.
TEST_F(HostTest, AFormForgottenInItsOwnHandlerIsLeftAlone) {
  TestForm form(host_, "SelfEnding", 100, 50);
  int after = 0;
  // Other overlaps End at 0..10 and counts mouse moves, so any message delivered after the window
  // is gone would show up.
  form.Add(ControlKind::Label, "End", {0, 0, 100, 50}).onClick = [&] { host_.Forget(form); };
  form.Add(ControlKind::Label, "Other", {0, 0, 10, 10}).onMouseMove = [&] { ++after; };
  host_.Show(form);
  const HWND hwnd = host_.WindowOf(form);
  ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(50, 25));
  ::SendMessageW(hwnd, WM_LBUTTONUP, 0, Point(50, 25));
  // The window was destroyed while its own click message was still being handled, and the host no
  // longer knows it.
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(host_.WindowOf(form), nullptr);
  ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, Point(5, 5));  // a dead window: nothing arrives
  // SendMessage to a destroyed window dispatches nothing, so no move reaches Other.
  EXPECT_EQ(after, 0);
}

// Answers the first dialog box of this thread (the save dialog) with a button.
struct DialogAnswer {
  // The command id posted to the dialog, such as IDOK or IDCANCEL.
  int button;
  bool answered = false;
};

// EnumThreadWindows callback: returning TRUE moves on to the next window, and returning FALSE
// stops after the first dialog answered.
BOOL CALLBACK AnswerDialog(HWND hwnd, LPARAM param) {
  auto* answer = reinterpret_cast<DialogAnswer*>(param);
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  // Windows not of the standard dialog class, or not yet visible, are passed over, so the answer
  // goes only to a dialog that is already up.
  if (std::wstring(name) != L"#32770" || !::IsWindowVisible(hwnd)) return TRUE;
  ::PostMessageW(hwnd, WM_COMMAND, answer->button, 0);
  // Marks the request as answered so later ticks leave the next dialog alone until the test resets
  // it.
  answer->answered = true;
  return FALSE;
}

// Checks that the save dialog returns false on Cancel and the path with the default extension on
// OK.
TEST_F(HostTest, SaveDialogReturnsTheChosenPathOrNothing) {
  TestForm form(host_, "Saving", 100, 50);
  DialogAnswer answer{IDCANCEL};
  // AskSaveFile blocks in the dialog's own loop, so the answer comes from the form's timer firing
  // inside that loop every 50 ms.
  form.AddTimer("Answer", 50, [&] {
    if (!answer.answered)
      ::EnumThreadWindows(::GetCurrentThreadId(), AnswerDialog, reinterpret_cast<LPARAM>(&answer));
  });
  form.EnableTimer("Answer", true);
  host_.Show(form);

  wchar_t temp[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  const std::string folder = FromWide(temp);
  // The fields are title, filter list, default extension and proposed name. The process id keeps
  // runs apart in the shared temp folder.
  SaveFileRequest request{"Save test", "Registry files (*.reg)|*.reg|All files|*.*", "reg",
                          folder + "korvane_save_" + std::to_string(::GetCurrentProcessId())};
  const std::string proposed = request.fileName;
  EXPECT_FALSE(host_.AskSaveFile(form, request));
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(request.fileName, proposed);  // a cancelled dialog leaves it alone

  // Resetting answered lets the next tick answer the second dialog. OK accepts the proposed name,
  // and "reg" is appended as its extension.
  answer = DialogAnswer{IDOK};
  ASSERT_TRUE(host_.AskSaveFile(form, request));
  EXPECT_EQ(request.fileName, proposed + ".reg");
}

// Turns UTF-8 "description|pattern" pairs into the UTF-16 list the dialog takes: each part ends in
// NUL and the list ends in a second NUL.
TEST(SaveFilterTest, PairsBecomeTheDialogsList) {
  using namespace std::string_literals;
  // The s suffix makes a std::wstring that keeps the embedded NULs; a plain literal would stop at
  // the first one.
  EXPECT_EQ(SaveFilterList("Registry files (*.reg)|*.reg"), L"Registry files (*.reg)\0*.reg\0\0"s);
  EXPECT_EQ(SaveFilterList("Text|*.txt|All|*.*"), L"Text\0*.txt\0All\0*.*\0\0"s);
  EXPECT_EQ(SaveFilterList("Fichiers \xC3\xA9|*.reg"), L"Fichiers \u00E9\0*.reg\0\0"s);
}

// Checks that malformed lists keep only whole pairs: no pairs gives an empty string, and a
// trailing description with no pattern is dropped.
TEST(SaveFilterTest, BrokenListsGiveWhatIsWhole) {
  using namespace std::string_literals;
  EXPECT_EQ(SaveFilterList(""), L"");
  EXPECT_EQ(SaveFilterList("Lonely description"), L"");
  EXPECT_EQ(SaveFilterList("Text|*.txt|Dangling"), L"Text\0*.txt\0\0"s);
  EXPECT_EQ(SaveFilterList("No pattern|"), L"");
  // A pair whose description holds a NUL is dropped while the pair after it is kept. The s suffix
  // is needed to pass that NUL in at all.
  EXPECT_EQ(SaveFilterList("Bad\0name|*.x|Good|*.y"s), L"Good\0*.y\0\0"s);
}

}  // namespace
}  // namespace korvane
