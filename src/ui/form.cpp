#include "ui/form.h"

#include <algorithm>
#include <cassert>

#include "ui/ui_host.h"

namespace korvane {

std::string ShortenFolderPath(std::string_view path,
                              const std::function<bool(std::string_view)>& fits) {
  if (fits(path)) return std::string(path);
  // The names between the drive and the last one, each with its backslash.
  const std::size_t driveEnd = path.find('\\');
  std::string_view body = path;
  while (!body.empty() && body.back() == '\\') body.remove_suffix(1);
  const std::size_t lastStart = body.rfind('\\');
  if (driveEnd == std::string_view::npos || lastStart == std::string_view::npos) return std::string(path);
  const std::string_view drive = path.substr(0, driveEnd + 1);
  const std::string_view tail = path.substr(lastStart + 1);
  std::size_t from = driveEnd + 1;
  while (from <= lastStart) {
    const std::size_t next = path.find('\\', from);
    from = next + 1;
    const std::string candidate = std::string(drive) + "...\\" + std::string(path.substr(from));
    if (fits(candidate)) return candidate;
  }
  return "...\\" + std::string(tail);
}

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

int UiHost::TextWidth(const Font& font, std::string_view text) {
  // About 0.55 em per character at 96 pixels per inch, a little more in bold.
  const double em = font.points * 96.0 / 72.0;
  return static_cast<int>(static_cast<double>(text.size()) * em * (font.bold ? 0.6 : 0.55) + 0.5);
}

void Form::BringToFront(std::string_view name) {
  const auto it = std::find_if(controls_.begin(), controls_.end(),
                               [&](const auto& control) { return control->name == name; });
  if (it != controls_.end()) std::rotate(it, it + 1, controls_.end());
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
