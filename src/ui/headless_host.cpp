/*
 * Runs the form code without a screen by replaying queued user actions and recording what
 * happened. Actions queued by WhenShown are keyed by form name and consumed inside ShowModal.
 * Actions queued by OnPump are keyed by an absolute pump count and consumed inside
 * ProcessMessages, which also advances every playing clip by one frame. Save-file answers are
 * consumed in order by AskSaveFile. The static input helpers find a control by name and run its
 * handlers in the order native input would.
 */
#include "ui/headless_host.h"

#include <algorithm>

namespace korvane {

void HeadlessHost::WhenShown(std::string formName, Action action) {
  scripted_.push_back(Scripted{std::move(formName), std::move(action)});
}

void HeadlessHost::OnPump(int n, std::function<void()> action) {
  // Stores the absolute pump number to fire at, because ProcessMessages increments pumps_ before
  // comparing. For example, with pumps_ at 3 and n = 1, the target is 4 and the action runs on the
  // next call. With n <= 0 the target is never reached.
  pumpActions_.emplace_back(pumps_ + n, std::move(action));
}

bool HeadlessHost::Click(Form& form, std::string_view name) {
  Control* control = form.Find(name);
  if (!control || !control->visible || !control->enabled) return false;
  // A check box flips before its handlers run, so onChange and then onClick both see the new
  // state.
  if (control->kind == ControlKind::CheckBox) {
    control->checked = !control->checked;
    if (control->onChange) control->onChange();
  }
  if (control->onClick) control->onClick();
  return true;
}

bool HeadlessHost::MouseMove(Form& form, std::string_view name) {
  Control* control = form.Find(name);
  if (!control || !control->visible || !control->enabled) return false;
  if (control->onMouseMove) control->onMouseMove();
  return true;
}

bool HeadlessHost::SelectRow(Form& form, std::string_view name, int index) {
  Control* control = form.Find(name);
  if (!control || !control->visible || !control->enabled) return false;
  // List views count rows; check lists and fixed lists count items.
  const std::size_t count =
      control->kind == ControlKind::ListView ? control->rows.size() : control->items.size();
  if (index < 0 || static_cast<std::size_t>(index) >= count) return false;
  // Picking the row that is already selected succeeds but runs no handler.
  if (control->selectedIndex == index) return true;  // no change, no notice
  control->selectedIndex = index;
  if (control->onChange) control->onChange();
  if (control->onClick) control->onClick();
  return true;
}

bool HeadlessHost::Pick(Form& form, std::string_view name, const PickedTime& value) {
  Control* control = form.Find(name);
  if (!control || !control->visible || !control->enabled) return false;
  if (control->kind != ControlKind::DatePicker && control->kind != ControlKind::TimePicker)
    return false;
  // Setting the current value again succeeds silently, as with SelectRow.
  if (control->picked == value) return true;
  control->picked = value;
  if (control->onChange) control->onChange();
  return true;
}

bool HeadlessHost::ClickMenuItem(Form& form, std::string_view name, std::string_view item) {
  Control* control = form.Find(name);
  if (!control || !control->visible || !control->enabled) return false;
  // Only the first entry with a matching name is used. A match returns true even when it has no
  // handler.
  for (const MenuItem& entry : control->popupMenu) {
    if (entry.name != item) continue;
    // A copy: the handler may change the menu.
    if (const auto onClick = entry.onClick) onClick();
    return true;
  }
  return false;
}

bool HeadlessHost::Tick(Form& form, std::string_view name) {
  Timer* timer = form.FindTimer(name);
  if (!timer || !timer->enabled) return false;
  if (timer->onTimer) timer->onTimer();
  return true;
}

void HeadlessHost::ShowModal(Form& form) {
  // Every modal showing is recorded before any action runs, including unscripted showings and
  // nested ones, in the order they began.
  shown_.push_back(form.Name());
  form.StartModal();
  if (!form.Visible()) form.MarkShown();
  ++modalDepth_;
  // Run the first action scripted for this form; a form nobody scripted for
  // would wait for input forever, so it is closed and reported.
  for (auto it = scripted_.begin(); it != scripted_.end(); ++it) {
    if (it->form != form.Name()) continue;
    // The entry is moved out and erased before the action runs, and the loop breaks at once after
    // it. The action may call WhenShown or show this form again, and either would otherwise touch
    // a deque whose iterator is already in use.
    Action action = std::move(it->action);
    scripted_.erase(it);
    action(form);
    break;
  }
  // Covers both an unscripted form and an action that did not close the form.
  if (!form.ModalDone()) {
    errors_.push_back("modal form left open: " + form.Name());
    form.MarkHidden();
  }
  --modalDepth_;
}

void HeadlessHost::Show(Form& form) {
  if (!form.Visible()) form.MarkShown();
}

void HeadlessHost::Hide(Form& form) { form.MarkHidden(); }

namespace {
// A clip is keyed as "Form/Panel", so panels of the same name on different forms stay apart.
std::string ClipKey(const Form& form, std::string_view panel) {
  return form.Name() + "/" + std::string(panel);
}
}  // namespace

const HeadlessHost::Clip* HeadlessHost::OpenClip(const Form& form, std::string_view panel) const {
  const auto it = clips_.find(ClipKey(form, panel));
  return it == clips_.end() ? nullptr : &it->second;
}

bool HeadlessHost::MediaOpen(Form& form, std::string_view panel, const std::string& file) {
  // The old clip is dropped first, so a failed open leaves the panel empty, as UiHost requires.
  clips_.erase(ClipKey(form, panel));
  if (std::find(unplayable.begin(), unplayable.end(), file) != unplayable.end()) return false;
  clips_[ClipKey(form, panel)] = Clip{file, 0, false};
  return true;
}

void HeadlessHost::MediaPlay(Form& form, std::string_view panel) {
  const auto it = clips_.find(ClipKey(form, panel));
  // Play only starts before the last frame. With clipFrames = 40, a clip at frame 39 stays
  // stopped.
  if (it != clips_.end()) it->second.playing = it->second.position < clipFrames - 1;
}

int HeadlessHost::MediaPosition(Form& form, std::string_view panel) {
  const Clip* clip = OpenClip(form, panel);
  return clip ? clip->position : -1;
}

void HeadlessHost::MediaRewind(Form& form, std::string_view panel) {
  const auto it = clips_.find(ClipKey(form, panel));
  // Keeps the file but resets the clip to frame 0, stopped.
  if (it != clips_.end()) it->second = Clip{it->second.file, 0, false};
}

void HeadlessHost::MediaClose(Form& form, std::string_view panel) { clips_.erase(ClipKey(form, panel)); }

void HeadlessHost::ProcessMessages() {
  ++pumps_;
  for (auto& [key, clip] : clips_) {
    if (!clip.playing) continue;
    // The clip stops on reaching the last frame. With 40 frames, the step from 38 to 39 stops it
    // at 39.
    if (++clip.position >= clipFrames - 1) clip.playing = false;
  }
  // At most one action runs per call, and the loop returns right after it. The entry is erased
  // before the call, so the action may queue further OnPump actions.
  for (std::size_t i = 0; i < pumpActions_.size(); ++i) {
    if (pumpActions_[i].first != pumps_) continue;
    auto action = std::move(pumpActions_[i].second);
    pumpActions_.erase(pumpActions_.begin() + static_cast<std::ptrdiff_t>(i));
    action();
    return;
  }
}

bool HeadlessHost::AskSaveFile(Form&, SaveFileRequest& request) {
  // An empty queue cancels. An empty answer also cancels, and that answer is consumed.
  if (saveAnswers_.empty() || saveAnswers_.front().empty()) {
    if (!saveAnswers_.empty()) saveAnswers_.pop_front();
    return false;
  }
  request.fileName = saveAnswers_.front();
  saveAnswers_.pop_front();
  return true;
}

void HeadlessHost::ShowSystemError(std::string_view text, std::string_view caption) {
  // Recorded as "caption: text".
  systemErrors_.push_back(std::string(caption) + ": " + std::string(text));
}

}  // namespace korvane
