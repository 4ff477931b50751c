// Port: the window system as the forms see it. The Win32 renderer implements it
// with real windows; the headless host runs scripted user actions in tests.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

class Form;
struct Font;
struct Timer;

enum class CursorShape { Arrow, Wait };

struct SaveFileRequest {
  std::string title;
  std::string filter;      // "Registry files (*.reg)|*.reg"
  std::string defaultExt;  // "reg"
  std::string fileName;    // proposed name; receives the chosen path
};

class UiHost {
 public:
  virtual ~UiHost() = default;

  // Shows the form modally (its owner disabled) and returns when it closes.
  virtual void ShowModal(Form& form) = 0;
  // Shows or hides a form without a modal loop.
  virtual void Show(Form& form) = 0;
  virtual void Hide(Form& form) = 0;
  // Brings a shown form above every other window, without keeping it there.
  virtual void RaiseToTop(Form& form) = 0;
  // Lets the window system handle pending input and painting once.
  virtual void ProcessMessages() = 0;
  // The form's look or its timers changed.
  virtual void Invalidate(Form& form) = 0;
  virtual void TimerChanged(Form& form, Timer& timer) = 0;
  virtual void SetCursor(CursorShape shape) = 0;
  // False when the user cancelled.
  virtual bool AskSaveFile(Form& owner, SaveFileRequest& request) = 0;
  // The system message box used only before any window exists.
  virtual void ShowSystemError(std::string_view text, std::string_view caption) = 0;
  // Ends the application's message loop.
  virtual void Quit() = 0;
  // A clip in a form's media panel (the control of that name), drawn inside the
  // panel's bounds. Open loads it stopped at frame 0; false when it cannot be
  // played (the panel stays empty). Play runs it from where it stands to its end,
  // once. Position is the current frame, -1 when nothing is open. Rewind goes
  // back to frame 0 and stops.
  virtual bool MediaOpen(Form& form, std::string_view panel, const std::string& file) {
    (void)form, (void)panel, (void)file;
    return false;
  }
  virtual void MediaPlay(Form& form, std::string_view panel) { (void)form, (void)panel; }
  virtual int MediaPosition(Form& form, std::string_view panel) {
    (void)form, (void)panel;
    return -1;
  }
  virtual void MediaRewind(Form& form, std::string_view panel) { (void)form, (void)panel; }
  virtual void MediaClose(Form& form, std::string_view panel) { (void)form, (void)panel; }
  // The width in pixels of one line of `text` in `font`, for placing a control
  // right after a text whose length depends on the Language file. The default
  // is an estimate for hosts that draw nothing.
  virtual int TextWidth(const Font& font, std::string_view text);
  // The form is going away (its destructor calls this): the host drops its
  // window and every reference to it.
  virtual void Forget(Form& form) { (void)form; }
};

}  // namespace korvane
