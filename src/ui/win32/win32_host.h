// The renderer: shows each Form as a borderless popup window, shaped by the
// form's region, painted from its controls (double-buffered), with child windows
// for the native kinds, and forwards mouse, keys and timers to the form.
//
// Windows are made the first time a form is shown and kept until Forget (the
// Form's destructor calls it), so a form keeps its place between showings.
// Input runs through the host's own loops (Run, ShowModal, ProcessMessages):
// they hand WM_KEYDOWN to the form whose window, or child, has the focus.
// One host per process, on the thread that owns the windows; it must outlive
// its forms.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"
#include "ui/ui_host.h"

namespace korvane {

class Painter;

// "Registry files (*.reg)|*.reg" as the save dialog's filter list: pairs
// separated by NULs, ending in two. A description without a pattern is dropped;
// empty when nothing is left (the dialog then shows every file).
std::wstring SaveFilterList(std::string_view filter);

class Win32UiHost final : public UiHost {
 public:
  Win32UiHost();
  ~Win32UiHost() override;
  Win32UiHost(const Win32UiHost&) = delete;
  Win32UiHost& operator=(const Win32UiHost&) = delete;

  void ShowModal(Form& form) override;
  void Show(Form& form) override;
  void Hide(Form& form) override;
  void RaiseToTop(Form& form) override;
  void ProcessMessages() override;
  void Invalidate(Form& form) override;
  void TimerChanged(Form& form, Timer& timer) override;
  void SetCursor(CursorShape shape) override;
  bool AskSaveFile(Form& owner, SaveFileRequest& request) override;
  void ShowSystemError(std::string_view text, std::string_view caption) override;
  void Quit() override;
  // Clips play through the media control interface in a child window at the
  // panel's place; a form's clips close with its window.
  bool MediaOpen(Form& form, std::string_view panel, const std::string& file) override;
  void MediaPlay(Form& form, std::string_view panel) override;
  int MediaPosition(Form& form, std::string_view panel) override;
  void MediaRewind(Form& form, std::string_view panel) override;
  void MediaClose(Form& form, std::string_view panel) override;
  // Destroys the form's window and drops every reference to the form.
  int TextWidth(const Font& font, std::string_view text) override;
  void Forget(Form& form) override;

  // The application's message loop: returns the exit code given to Quit.
  int Run();

  // The form's window: null before its first showing and after Forget.
  HWND WindowOf(const Form& form) const;
  // The window of the form the user is working in: the top modal form's, else
  // the active window when it is one of ours; null when none is showing. It
  // owns the forms shown modally from it and what the shell opens.
  HWND ActiveFormWindow() const;
  // The child window behind a native control (for a media panel, the window
  // its open clip draws in), or null (not made yet, or a kind without one).
  HWND NativeWindowOf(const Form& form, std::string_view control) const;
  // The tooltip window that shows the form's hints: null until a control has one.
  HWND TooltipOf(const Form& form) const;

 private:
  struct NativeChild;
  struct FormWindow;
  struct ModalFrame;

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(FormWindow& window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Paint(FormWindow& window);
  LRESULT SetCursorFor(FormWindow& window, WPARAM wParam, LPARAM lParam);
  void NativeCommand(FormWindow& window, HWND child, UINT code);
  // WM_NOTIFY from a native child: false when it is not one of ours to answer.
  bool NativeNotify(FormWindow& window, const NMHDR& header);
  // Owner-drawn rows of native children; false when the child is not ours.
  bool MeasureItem(FormWindow& window, MEASUREITEMSTRUCT& item);
  bool DrawItem(FormWindow& window, const DRAWITEMSTRUCT& item);
  // The user changed a native control's model: its handlers run.
  void UserChanged(HWND hwnd, Control& control);
  // A right-click on a native control with a pop-up menu: shows the menu and
  // runs the chosen item. False when the control has no menu.
  bool PopupMenu(FormWindow& window, HWND from, LPARAM at);

  FormWindow* Find(const Form* form) const;  // by address: the form may be gone
  FormWindow* FindByWindow(HWND hwnd) const;
  FormWindow* Ensure(Form& form);
  void Place(FormWindow& window);
  void Sync(FormWindow& window);
  void SyncNatives(FormWindow& window);
  void SyncHints(FormWindow& window);
  // Mirrors the form into its window and repaints it, if the window is still there.
  void Refresh(HWND hwnd);
  // Dispatches one message, routing keys to the forms first.
  void Dispatch(MSG& message);
  bool RouteKey(const MSG& message);
  void Reenable(ModalFrame& frame);

  HINSTANCE instance_;
  std::unique_ptr<Painter> painter_;
  std::vector<std::unique_ptr<FormWindow>> windows_;
  std::vector<ModalFrame> modal_;
  HWND mainWindow_ = nullptr;
  CursorShape cursor_ = CursorShape::Arrow;
  ULONGLONG lastPump_ = 0;
};

}  // namespace korvane
