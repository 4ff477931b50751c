// A UiHost without a screen, for tests: forms are shown and closed in memory,
// and scripted user actions run when a form is shown modally or when the
// program pumps messages.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui/ui_host.h"

namespace korvane {

class HeadlessHost final : public UiHost {
 public:
  using Action = std::function<void(Form&)>;

  // When a form of this name is next shown modally, run the action on it.
  // Actions for one form run in the order given, one per showing; a modal form
  // still open after its action is closed by the host and counted as an error.
  void WhenShown(std::string formName, Action action);
  // On the n-th ProcessMessages call from now (1 = the next), run the action.
  void OnPump(int n, std::function<void()> action);
  // Answers for the save-file dialog, in order; an empty answer cancels.
  void AnswerSaveFile(std::string path) { saveAnswers_.push_back(std::move(path)); }

  // What happened, for assertions.
  const std::vector<std::string>& ShownModally() const { return shown_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  // Names of the forms released through Forget, in order.
  const std::vector<std::string>& Forgotten() const { return forgotten_; }
  const std::vector<std::string>& SystemErrors() const { return systemErrors_; }
  // Names of the forms raised to the top, in order.
  const std::vector<std::string>& Raised() const { return raised_; }
  int Pumps() const { return pumps_; }
  // Clips: a playing clip moves one frame per pump and stops at its last
  // frame. Files named in unplayable fail to open.
  int clipFrames = 40;
  std::vector<std::string> unplayable;
  struct Clip {
    std::string file;
    int position = 0;
    bool playing = false;
  };
  // The clip open in a panel ("Form/Panel"), or null.
  const Clip* OpenClip(const Form& form, std::string_view panel) const;
  bool QuitCalled() const { return quit_; }
  CursorShape Cursor() const { return cursor_; }

  // User input by control name; false when there is no such visible, enabled control.
  static bool Click(Form& form, std::string_view control);
  static bool MouseMove(Form& form, std::string_view control);
  // The user picks row `index` of a list view, check list or fixed list (its handlers run
  // as for a native change); false for a row that is not there.
  static bool SelectRow(Form& form, std::string_view control, int index);
  // The user sets a date or time picker to this value.
  static bool Pick(Form& form, std::string_view control, const PickedTime& value);
  // A right-click on the control, then a click on the pop-up menu's item of
  // that name; false when the control has no such item.
  static bool ClickMenuItem(Form& form, std::string_view control, std::string_view item);
  // Runs the timer's handler once if it is enabled.
  static bool Tick(Form& form, std::string_view timer);

  void ShowModal(Form& form) override;
  void Show(Form& form) override;
  void Hide(Form& form) override;
  void RaiseToTop(Form& form) override { raised_.push_back(form.Name()); }
  void ProcessMessages() override;
  void Invalidate(Form&) override {}
  void TimerChanged(Form&, Timer&) override {}
  void SetCursor(CursorShape shape) override { cursor_ = shape; }
  bool AskSaveFile(Form& owner, SaveFileRequest& request) override;
  void ShowSystemError(std::string_view text, std::string_view caption) override;
  void Quit() override { quit_ = true; }
  void Forget(Form& form) override { forgotten_.push_back(form.Name()); }
  bool MediaOpen(Form& form, std::string_view panel, const std::string& file) override;
  void MediaPlay(Form& form, std::string_view panel) override;
  int MediaPosition(Form& form, std::string_view panel) override;
  void MediaRewind(Form& form, std::string_view panel) override;
  void MediaClose(Form& form, std::string_view panel) override;

 private:
  struct Scripted {
    std::string form;
    Action action;
  };
  std::deque<Scripted> scripted_;
  std::vector<std::pair<int, std::function<void()>>> pumpActions_;
  std::deque<std::string> saveAnswers_;
  std::map<std::string, Clip, std::less<>> clips_;
  std::vector<std::string> shown_, errors_, systemErrors_, forgotten_, raised_;
  int pumps_ = 0;
  int modalDepth_ = 0;
  bool quit_ = false;
  CursorShape cursor_ = CursorShape::Arrow;
};

}  // namespace korvane
