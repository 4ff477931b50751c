#include "ui/form.h"

#include <cassert>

#include "ui/ui_host.h"

namespace korvane {

bool IsNativeKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
    case ControlKind::Image:
    case ControlKind::ProgressFill:
    case ControlKind::Link:
      return false;
    default:
      return true;
  }
}

Form::Form(UiHost& host, std::string name, int width, int height)
    : host_(host), name_(std::move(name)), width_(width), height_(height) {}

Form::~Form() { host_.Forget(*this); }

Control& Form::Add(ControlKind kind, std::string name, Rect bounds) {
  auto control = std::make_unique<Control>();
  control->name = std::move(name);
  control->kind = kind;
  control->bounds = bounds;
  controls_.push_back(std::move(control));
  return *controls_.back();
}

Control* Form::Find(std::string_view name) {
  for (auto& control : controls_)
    if (control->name == name) return control.get();
  return nullptr;
}

const Control* Form::Find(std::string_view name) const {
  return const_cast<Form*>(this)->Find(name);
}

Control& Form::Get(std::string_view name) {
  Control* control = Find(name);
  assert(control && "no control of that name");
  return *control;
}

Control* Form::ControlAt(int x, int y) {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if ((*it)->visible && (*it)->bounds.Contains(x, y)) return it->get();
  return nullptr;
}

Timer& Form::AddTimer(std::string name, int intervalMs, std::function<void()> onTimer) {
  auto timer = std::make_unique<Timer>();
  timer->name = std::move(name);
  timer->intervalMs = intervalMs;
  timer->onTimer = std::move(onTimer);
  timers_.push_back(std::move(timer));
  return *timers_.back();
}

Timer* Form::FindTimer(std::string_view name) {
  for (auto& timer : timers_)
    if (timer->name == name) return timer.get();
  return nullptr;
}

void Form::EnableTimer(std::string_view name, bool enabled) {
  Timer* timer = FindTimer(name);
  if (!timer || timer->enabled == enabled) return;
  timer->enabled = enabled;
  host_.TimerChanged(*this, *timer);
}

void Form::Create() {
  if (created_) return;
  created_ = true;
  OnCreate();
}

void Form::MarkShown() {
  visible_ = true;
  OnShow();
}

void Form::MarkHidden() { visible_ = false; }

bool Form::Close() {
  bool canClose = true;
  OnCloseQuery(canClose);
  if (!canClose) return false;
  modalDone_ = true;
  host_.Hide(*this);
  OnClose();
  return true;
}

void Form::MouseMoveAt(int x, int y) {
  if (Control* control = ControlAt(x, y); control && control->enabled && control->onMouseMove)
    control->onMouseMove();
}

void Form::ClickAt(int x, int y) {
  if (Control* control = ControlAt(x, y); control && control->enabled && control->onClick)
    control->onClick();
}

bool Form::IsDragPoint(int, int) const { return false; }

void Form::Invalidate() { host_.Invalidate(*this); }

}  // namespace korvane
