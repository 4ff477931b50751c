#include "ui/win32/win32_host.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/win32/wide.h"
#include "ui/win32/gdi.h"
#include "ui/win32/media_clip.h"
#include "ui/win32/native_controls.h"
#include "ui/win32/painter.h"

namespace korvane {

namespace {

constexpr wchar_t kClassName[] = L"KorvaneForm";
constexpr int kFirstNativeId = 100;
// Brings the modal form forward when a window it disabled is activated (from
// the task bar), since the pages have no owner to do it for them.
constexpr UINT kRaiseModal = WM_APP + 1;

bool RegisterFormClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // No CS_DBLCLKS: a quick second click must reach the form as a click.
  wc.style = 0;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = kClassName;
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Puts a child window where its control is and shows or hides it with it. A
// drop-down's window reports the height of its field only, which follows its
// font, so only its place and width are compared.
void FitChild(HWND parent, HWND child, const Control& control, int dropRows = 0) {
  RECT place;
  ::GetWindowRect(child, &place);
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
  const Rect& b = control.bounds;
  if (place.left != b.left || place.top != b.top || place.right != b.Right() ||
      (dropRows == 0 && place.bottom != b.Bottom())) {
    const int height = dropRows > 0 ? DropDownHeight(b, dropRows) : b.height;
    ::SetWindowPos(child, nullptr, b.left, b.top, b.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const bool shown = (::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != control.visible) ::ShowWindow(child, control.visible ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

std::wstring SaveFilterList(std::string_view filter) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (parts.size() % 2 != 0) parts.pop_back();
  std::wstring list;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::wstring description, pattern;
    if (!ToWideArg(parts[i], description) || !ToWideArg(parts[i + 1], pattern) || pattern.empty()) {
      continue;
    }
    list += description;
    list += L'\0';
    list += pattern;
    list += L'\0';
  }
  if (!list.empty()) list += L'\0';
  return list;
}

struct Win32UiHost::NativeChild {
  Control* control;
  const NativeKind* kind;  // null: no native window for this kind yet
  HWND hwnd = nullptr;
  Font font;
};

struct Win32UiHost::FormWindow {
  Win32UiHost* host;
  Form* form;
  HWND hwnd = nullptr;
  bool placed = false;
  bool regionApplied = false;
  bool pressing = false;
  Control* pressed = nullptr;
  Region shownRegion;
  std::string shownCaption;
  // The hints as the tooltip has them: tool id (control index + 1), place, text.
  struct Hint {
    UINT_PTR id;
    Rect place;
    std::string text;
    bool operator==(const Hint&) const = default;
  };
  HWND tooltip = nullptr;  // owned by the form's window, destroyed with it
  std::vector<Hint> hints;
  Rgb brushColour;
  UniqueBrush background;
  std::vector<NativeChild> natives;
  // The clips open in media panels, by panel name.
  std::vector<std::pair<std::string, std::unique_ptr<MediaClip>>> clips;
  MediaClip* ClipIn(std::string_view panel) const {
    for (const auto& [name, clip] : clips)
      if (name == panel) return clip.get();
    return nullptr;
  }
};

struct Win32UiHost::ModalFrame {
  Form* form;
  HWND previousActive;
  std::vector<HWND> disabled;
  // Disabled by a modal form further down the stack (a dialog made while an
  // earlier page was up): enabled while it is modal, disabled again after.
  bool wasDisabled = false;
};

Win32UiHost::Win32UiHost()
    : instance_(::GetModuleHandleW(nullptr)), painter_(std::make_unique<Painter>()) {
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_DATE_CLASSES};
  ::InitCommonControlsEx(&controls);
  RegisterFormClass(instance_, &Win32UiHost::WindowProc);
}

Win32UiHost::~Win32UiHost() {
  for (auto& window : windows_) {
    window->clips.clear();
    if (!window->hwnd) continue;
    ::SetWindowLongPtrW(window->hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(window->hwnd);
  }
  windows_.clear();
}

Win32UiHost::FormWindow* Win32UiHost::Find(const Form* form) const {
  for (const auto& window : windows_)
    if (window->form == form) return window.get();
  return nullptr;
}

Win32UiHost::FormWindow* Win32UiHost::FindByWindow(HWND hwnd) const {
  if (!hwnd) return nullptr;
  for (const auto& window : windows_)
    if (window->hwnd == hwnd) return window.get();
  return nullptr;
}

HWND Win32UiHost::WindowOf(const Form& form) const {
  const FormWindow* window = Find(&form);
  return window ? window->hwnd : nullptr;
}

HWND Win32UiHost::ActiveFormWindow() const {
  if (!modal_.empty()) {
    const FormWindow* top = Find(modal_.back().form);
    if (top && top->hwnd && ::IsWindowVisible(top->hwnd)) return top->hwnd;
  }
  const HWND active = ::GetActiveWindow();
  return FindByWindow(active) && ::IsWindowVisible(active) ? active : nullptr;
}

HWND Win32UiHost::TooltipOf(const Form& form) const {
  const FormWindow* window = Find(&form);
  return window ? window->tooltip : nullptr;
}

HWND Win32UiHost::NativeWindowOf(const Form& form, std::string_view control) const {
  const FormWindow* window = Find(&form);
  if (!window) return nullptr;
  if (const MediaClip* clip = window->ClipIn(control)) return clip->Window();
  for (const NativeChild& child : window->natives)
    if (child.control->name == control) return child.hwnd;
  return nullptr;
}

Win32UiHost::FormWindow* Win32UiHost::Ensure(Form& form) {
  FormWindow* window = Find(&form);
  if (!window) {
    windows_.push_back(std::make_unique<FormWindow>());
    window = windows_.back().get();
    window->host = this;
    window->form = &form;
  }
  if (window->hwnd) return window;
  // The first window is the application's: it carries the task bar button.
  const bool main = !mainWindow_ || !::IsWindow(mainWindow_);
  const HWND hwnd =
      ::CreateWindowExW(main ? WS_EX_APPWINDOW : 0, kClassName, ToWide(form.caption).c_str(),
                        WS_POPUP | WS_CLIPCHILDREN, 0, 0, form.Width(), form.Height(), nullptr,
                        nullptr, instance_, window);
  if (!hwnd) return nullptr;
  if (main) mainWindow_ = hwnd;
  window->shownCaption = form.caption;
  for (std::size_t i = 0; i < form.Timers().size(); ++i) {
    const Timer& timer = *form.Timers()[i];
    if (timer.enabled)
      ::SetTimer(hwnd, i + 1, static_cast<UINT>(std::max(1, timer.intervalMs)), nullptr);
  }
  Sync(*window);
  return window;
}

void Win32UiHost::Place(FormWindow& window) {
  Form& form = *window.form;
  if (!window.placed) {
    window.placed = true;
    // A place the form chose before its first showing is kept; otherwise the
    // middle of the desktop.
    if (form.position.left == 0 && form.position.top == 0) {
      RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
      ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      form.position.left = work.left + (work.right - work.left - form.Width()) / 2;
      form.position.top = work.top + (work.bottom - work.top - form.Height()) / 2;
    }
  }
  ::SetWindowPos(window.hwnd, nullptr, form.position.left, form.position.top, form.Width(),
                 form.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32UiHost::Sync(FormWindow& window) {
  Form& form = *window.form;
  if (!window.regionApplied || window.shownRegion != form.region) {
    // SetWindowRgn owns the region once it succeeds; no region: rectangular.
    UniqueRegion shape = MakeRegion(form.region);
    if (::SetWindowRgn(window.hwnd, shape.Get(), TRUE)) (void)shape.Release();
    window.shownRegion = form.region;
    window.regionApplied = true;
  }
  if (window.shownCaption != form.caption) {
    ::SetWindowTextW(window.hwnd, ToWide(form.caption).c_str());
    window.shownCaption = form.caption;
  }
  if (!window.background || !(window.brushColour == form.background)) {
    window.background.Reset(::CreateSolidBrush(ToColorRef(form.background)));
    window.brushColour = form.background;
  }
  SyncNatives(window);
  SyncHints(window);
}

int Win32UiHost::TextWidth(const Font& font, std::string_view text) {
  HDC dc = ::GetDC(nullptr);
  if (!dc) return UiHost::TextWidth(font, text);
  SIZE size{};
  const std::wstring wide = ToWide(text);
  bool measured = false;
  if (HFONT handle = painter_->FontFor(dc, font)) {
    SelectedObject selected(dc, handle);
    measured = ::GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &size) != 0;
  }
  ::ReleaseDC(nullptr, dc);
  return measured ? size.cx : UiHost::TextWidth(font, text);
}

void Win32UiHost::SyncHints(FormWindow& window) {
  std::vector<FormWindow::Hint> wanted;
  const auto& controls = window.form->Controls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Control& control = *controls[i];
    if (!control.hint.empty() && control.visible && !IsNativeKind(control.kind))
      wanted.push_back({i + 1, control.bounds, control.hint});
  }
  if (wanted == window.hints) return;
  if (!window.tooltip) {
    window.tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                       WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window.hwnd,
                                       nullptr, instance_, nullptr);
    if (!window.tooltip) return;
  }
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window.hwnd;
  for (const FormWindow::Hint& old : window.hints) {
    tool.uId = old.id;
    ::SendMessageW(window.tooltip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  }
  for (const FormWindow::Hint& hint : wanted) {
    std::wstring text = ToWide(hint.text);
    tool.uFlags = TTF_SUBCLASS;
    tool.uId = hint.id;
    tool.rect = RECT{hint.place.left, hint.place.top, hint.place.Right(), hint.place.Bottom()};
    tool.lpszText = text.data();
    ::SendMessageW(window.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  window.hints = std::move(wanted);
}

void Win32UiHost::SyncNatives(FormWindow& window) {
  Form& form = *window.form;
  const auto& controls = form.Controls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    Control& control = *controls[i];
    if (!IsNativeKind(control.kind)) continue;
    auto it = std::find_if(window.natives.begin(), window.natives.end(),
                           [&](const NativeChild& child) { return child.control == &control; });
    if (it == window.natives.end()) {
      NativeChild child{&control, FindNativeKind(control.kind), nullptr, {}};
      if (child.kind)
        child.hwnd = child.kind->create(window.hwnd, control, kFirstNativeId + static_cast<int>(i));
      window.natives.push_back(child);
      it = window.natives.end() - 1;
    }
    NativeChild& child = *it;
    if (!child.hwnd) continue;

    if (child.font != control.font || !::SendMessageW(child.hwnd, WM_GETFONT, 0, 0)) {
      HDC dc = ::GetDC(window.hwnd);
      HFONT font = painter_->FontFor(dc, control.font);
      ::ReleaseDC(window.hwnd, dc);
      if (font) ::SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
      child.font = control.font;
    }
    FitChild(window.hwnd, child.hwnd, control, child.kind->dropRows);
    child.kind->sync(child.hwnd, control);
    if ((::IsWindowEnabled(child.hwnd) != FALSE) != control.enabled)
      ::EnableWindow(child.hwnd, control.enabled);
  }
  for (const auto& [panel, clip] : window.clips) {
    const Control* control = form.Find(panel);
    if (control && clip->Window() && ::IsWindow(clip->Window()))
      FitChild(window.hwnd, clip->Window(), *control);
  }
  // A child that lost its focus by being hidden or disabled leaves the keys
  // with nobody; give them back to the form so Esc still works.
  if (::GetActiveWindow() == window.hwnd) {
    HWND focus = ::GetFocus();
    if (!focus ||
        (focus != window.hwnd && (!::IsWindowVisible(focus) || !::IsWindowEnabled(focus)))) {
      ::SetFocus(window.hwnd);
    }
  }
}

void Win32UiHost::Refresh(HWND hwnd) {
  FormWindow* window = FindByWindow(hwnd);
  if (!window) return;
  Sync(*window);
  ::InvalidateRect(hwnd, nullptr, FALSE);
}

void Win32UiHost::Invalidate(Form& form) {
  if (FormWindow* window = Find(&form); window && window->hwnd) Refresh(window->hwnd);
}

void Win32UiHost::TimerChanged(Form& form, Timer& timer) {
  const FormWindow* window = Find(&form);
  if (!window || !window->hwnd) return;  // set when the window is made
  const auto& timers = form.Timers();
  for (std::size_t i = 0; i < timers.size(); ++i) {
    if (timers[i].get() != &timer) continue;
    if (timer.enabled)
      ::SetTimer(window->hwnd, i + 1, static_cast<UINT>(std::max(1, timer.intervalMs)), nullptr);
    else
      ::KillTimer(window->hwnd, i + 1);
  }
}

void Win32UiHost::Show(Form& form) {
  FormWindow* window = Ensure(form);
  if (!window) return;
  Place(*window);
  Sync(*window);
  ::ShowWindow(window->hwnd, SW_SHOW);
  ::SetForegroundWindow(window->hwnd);
  ::UpdateWindow(window->hwnd);
  if (!form.Visible()) form.MarkShown();
}

void Win32UiHost::RaiseToTop(Form& form) {
  FormWindow* window = Find(&form);
  if (!window || !window->hwnd) return;
  // Top-most for a moment puts it above every window; taking the flag away
  // again leaves it on top without pinning it there.
  constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  ::SetWindowPos(window->hwnd, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
  ::SetWindowPos(window->hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, kKeep);
}

void Win32UiHost::Reenable(ModalFrame& frame) {
  for (HWND hwnd : frame.disabled)
    if (::IsWindow(hwnd)) ::EnableWindow(hwnd, TRUE);
  frame.disabled.clear();
}

void Win32UiHost::Hide(Form& form) {
  FormWindow* window = Find(&form);
  if (window && window->hwnd) {
    // Re-enable the windows a modal form disabled before it goes, or the system
    // would hand the activation to another program.
    for (ModalFrame& frame : modal_)
      if (frame.form == &form) Reenable(frame);
    if (::GetCapture() == window->hwnd) ::ReleaseCapture();
    ::ShowWindow(window->hwnd, SW_HIDE);
  }
  if (form.Visible()) form.MarkHidden();
}

void Win32UiHost::ShowModal(Form& form) {
  for (const ModalFrame& frame : modal_)
    if (frame.form == &form) return;  // already modal further up the stack
  FormWindow* window = Ensure(form);
  if (!window) return;
  const HWND hwnd = window->hwnd;

  // Owned by the window it is shown from, so it stays above that window and
  // goes with it; a form shown from several places gets its owner back after.
  const HWND previousOwner = ::GetWindow(hwnd, GW_OWNER);
  HWND owner = ActiveFormWindow();
  for (HWND above = owner; above; above = ::GetWindow(above, GW_OWNER))
    if (above == hwnd) owner = nullptr;  // never a loop of owners
  ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));

  ModalFrame frame{&form, ::GetActiveWindow(), {}};
  frame.wasDisabled = !::IsWindowEnabled(hwnd);
  if (frame.wasDisabled) ::EnableWindow(hwnd, TRUE);
  for (const auto& other : windows_) {
    if (other->hwnd && other->hwnd != hwnd && ::IsWindowEnabled(other->hwnd)) {
      ::EnableWindow(other->hwnd, FALSE);
      frame.disabled.push_back(other->hwnd);
    }
  }
  modal_.push_back(std::move(frame));

  form.StartModal();
  Show(form);
  // The loop also ends if the window went away (Forget, or hidden without a
  // close), since nothing could close the form any more.
  while (Find(&form) && !form.ModalDone() && ::IsWindow(hwnd) && ::IsWindowVisible(hwnd)) {
    MSG message;
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The application is ending: leave the quit for the outer loop too.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    Dispatch(message);
  }

  auto it = std::find_if(modal_.begin(), modal_.end(),
                         [&](const ModalFrame& f) { return f.form == &form; });
  const HWND previous = it->previousActive;
  const bool wasDisabled = it->wasDisabled;
  Reenable(*it);
  modal_.erase(it);
  if (wasDisabled && ::IsWindow(hwnd)) ::EnableWindow(hwnd, FALSE);
  // Still open only when the loop ended early; a forgotten form may be gone.
  if (Find(&form) && form.Visible()) Hide(form);
  if (::IsWindow(hwnd) && WindowOf(form) == hwnd)
    ::SetWindowLongPtrW(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(previousOwner));
  if (previous && previous != hwnd && ::IsWindow(previous) && ::IsWindowVisible(previous))
    ::SetForegroundWindow(previous);
}

bool Win32UiHost::RouteKey(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  const HWND top = message.hwnd ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  FormWindow* window = FindByWindow(top);
  if (!window) return false;
  const int key = static_cast<int>(message.wParam);
  // Esc in an open drop-down closes the drop-down, not the form.
  if (key == VK_ESCAPE && message.message == WM_KEYDOWN && message.hwnd != top) {
    for (const NativeChild& native : window->natives) {
      if (native.hwnd && native.kind && native.kind->keepsEscape &&
          (native.hwnd == message.hwnd || ::IsChild(native.hwnd, message.hwnd)) &&
          native.kind->keepsEscape(native.hwnd)) {
        return false;
      }
    }
  }
  window->form->KeyDown(key);
  Refresh(top);  // looks the window up again: the handler may have forgotten it
  if (message.message == WM_SYSKEYDOWN) return false;
  if (key == VK_ESCAPE || key == VK_F1) return true;
  if (key == VK_RETURN) {
    // A multi-line text box keeps Enter for its new lines.
    MSG copy = message;
    const LRESULT wants = message.hwnd == top
                              ? 0
                              : ::SendMessageW(message.hwnd, WM_GETDLGCODE, VK_RETURN,
                                               reinterpret_cast<LPARAM>(&copy));
    return (wants & DLGC_WANTALLKEYS) == 0;
  }
  return false;
}

void Win32UiHost::Dispatch(MSG& message) {
  if (RouteKey(message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

void Win32UiHost::ProcessMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

int Win32UiHost::Run() {
  MSG message;
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return -1;
    Dispatch(message);
  }
}

void Win32UiHost::Quit() { ::PostQuitMessage(0); }

void Win32UiHost::SetCursor(CursorShape shape) {
  cursor_ = shape;
  ::SetCursor(::LoadCursorW(nullptr, shape == CursorShape::Wait ? IDC_WAIT : IDC_ARROW));
}

bool Win32UiHost::AskSaveFile(Form& owner, SaveFileRequest& request) {
  std::wstring name;
  if (!ToWideArg(request.fileName, name)) name.clear();
  std::wstring buffer(32768, L'\0');
  if (name.size() < buffer.size()) std::copy(name.begin(), name.end(), buffer.begin());
  const std::wstring filter = SaveFilterList(request.filter);
  std::wstring title, defaultExt;
  ToWideArg(request.title, title);
  ToWideArg(request.defaultExt, defaultExt);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = WindowOf(owner);
  dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialog.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  // No change of the current folder: relative paths elsewhere must keep working.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!::GetSaveFileNameW(&dialog)) return false;
  request.fileName = FromWide(buffer.c_str());
  return true;
}

void Win32UiHost::ShowSystemError(std::string_view text, std::string_view caption) {
  ::MessageBoxW(::GetActiveWindow(), ToWide(text).c_str(), ToWide(caption).c_str(),
                MB_ICONERROR | MB_OK);
}

bool Win32UiHost::MediaOpen(Form& form, std::string_view panel, const std::string& file) {
  MediaClose(form, panel);
  const Control* control = form.Find(panel);
  FormWindow* window = control ? Ensure(form) : nullptr;
  if (!window) return false;
  auto clip = MediaClip::Open(window->hwnd, file, control->bounds);
  if (!clip) return false;
  window->clips.emplace_back(std::string(panel), std::move(clip));
  SyncNatives(*window);
  return true;
}

void Win32UiHost::MediaPlay(Form& form, std::string_view panel) {
  const FormWindow* window = Find(&form);
  if (MediaClip* clip = window ? window->ClipIn(panel) : nullptr) clip->Play();
}

int Win32UiHost::MediaPosition(Form& form, std::string_view panel) {
  const FormWindow* window = Find(&form);
  const MediaClip* clip = window ? window->ClipIn(panel) : nullptr;
  return clip ? clip->Position() : -1;
}

void Win32UiHost::MediaRewind(Form& form, std::string_view panel) {
  const FormWindow* window = Find(&form);
  if (MediaClip* clip = window ? window->ClipIn(panel) : nullptr) clip->Rewind();
}

void Win32UiHost::MediaClose(Form& form, std::string_view panel) {
  FormWindow* window = Find(&form);
  if (!window) return;
  std::erase_if(window->clips, [&](const auto& entry) { return entry.first == panel; });
}

void Win32UiHost::Forget(Form& form) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const auto& window) { return window->form == &form; });
  if (it == windows_.end()) return;
  (*it)->clips.clear();  // the devices close before their windows go
  // Detach first: the messages DestroyWindow sends must not reach the form,
  // which may be half destroyed already.
  if (const HWND hwnd = (*it)->hwnd) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (hwnd == mainWindow_) mainWindow_ = nullptr;
    ::DestroyWindow(hwnd);
  }
  windows_.erase(it);
}

LRESULT CALLBACK Win32UiHost::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window =
        static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    window->hwnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Destroyed behind our back (never by Forget, which detaches first): the
    // record stays, and the form gets a new window when next shown.
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->hwnd = nullptr;
    window->natives.clear();
    window->clips.clear();  // their windows went with this one
    window->tooltip = nullptr;  // gone with its owner
    window->hints.clear();
    window->regionApplied = false;
    if (hwnd == window->host->mainWindow_) window->host->mainWindow_ = nullptr;
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return window->host->HandleMessage(*window, message, wParam, lParam);
}

// Every branch that calls into the form refreshes through the window handle,
// never through `window`: a handler may forget the form and free the record.
LRESULT Win32UiHost::HandleMessage(FormWindow& window, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND hwnd = window.hwnd;
  Form& form = *window.form;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers everything
    case WM_PAINT:
      return Paint(window);
    case WM_NCHITTEST: {
      const LRESULT hit = ::DefWindowProcW(hwnd, message, wParam, lParam);
      return form.IsDragPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) ? HTCAPTION : hit;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION) return 0;  // the drag strip is no title bar
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MAXIMIZE || (wParam & 0xFFF0) == SC_SIZE) return 0;
      break;
    case WM_SETCURSOR:
      return SetCursorFor(window, wParam, lParam);
    case WM_MOVE: {
      if (!window.placed) return 0;  // not yet where the form wants it
      RECT place;
      if (::GetWindowRect(hwnd, &place)) form.position = ScreenPosition{place.left, place.top};
      return 0;
    }
    case WM_MOUSEMOVE:
      form.MouseMoveAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      Refresh(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      ::SetCapture(hwnd);
      window.pressing = true;
      window.pressed = form.ControlAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_LBUTTONUP: {
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      // A click is a press and a release on the same control; the capture goes
      // first, as the handler may open a modal form.
      const bool click = window.pressing && form.ControlAt(x, y) == window.pressed;
      window.pressing = false;
      if (::GetCapture() == hwnd) ::ReleaseCapture();
      if (click) form.ClickAt(x, y);
      Refresh(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      window.pressing = false;
      return 0;
    case WM_TIMER: {
      const std::size_t index = wParam - 1;
      const auto& timers = form.Timers();
      if (index < timers.size() && timers[index]->enabled) {
        // A copy: the handler may end the form and its timers with it.
        const auto onTimer = timers[index]->onTimer;
        if (onTimer) onTimer();
      } else {
        ::KillTimer(hwnd, wParam);
      }
      Refresh(hwnd);
      return 0;
    }
    case WM_COMMAND:
      if (lParam) {
        NativeCommand(window, reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
      }
      break;
    case WM_NOTIFY:
      if (lParam && NativeNotify(window, *reinterpret_cast<const NMHDR*>(lParam))) return 0;
      break;
    case WM_MEASUREITEM:
      if (lParam && MeasureItem(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_DRAWITEM:
      if (lParam && DrawItem(window, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_CONTEXTMENU:
      if (PopupMenu(window, reinterpret_cast<HWND>(wParam), lParam)) return 0;
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Check boxes and the like sit on the form's colour, not the system's.
      const HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetBkColor(dc, ToColorRef(form.background));
      for (const NativeChild& child : window.natives)
        if (child.hwnd == reinterpret_cast<HWND>(lParam))
          ::SetTextColor(dc, ToColorRef(child.control->colour));
      return reinterpret_cast<LRESULT>(window.background.Get());
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !::IsWindowEnabled(hwnd) && !modal_.empty())
        ::PostMessageW(hwnd, kRaiseModal, 0, 0);
      break;
    case kRaiseModal:
      if (!modal_.empty()) {
        const FormWindow* top = Find(modal_.back().form);
        if (top && top->hwnd && top->hwnd != hwnd) ::SetForegroundWindow(top->hwnd);
      }
      return 0;
    case WM_CLOSE:
      form.Close();  // asks the form; Alt+F4 and the task bar's Close land here
      Refresh(hwnd);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Win32UiHost::Paint(FormWindow& window) {
  // Natives first: their places and visibility belong to the same picture.
  SyncNatives(window);
  PAINTSTRUCT ps;
  const HDC dc = ::BeginPaint(window.hwnd, &ps);
  if (!dc) return 0;
  const Form& form = *window.form;
  UniqueMemoryDc buffer(::CreateCompatibleDC(dc));
  UniqueBitmap surface(
      ::CreateCompatibleBitmap(dc, std::max(1, form.Width()), std::max(1, form.Height())));
  if (buffer && surface) {
    SelectedObject selected(buffer.Get(), surface.Get());
    painter_->Paint(buffer.Get(), form);
    ::BitBlt(dc, 0, 0, form.Width(), form.Height(), buffer.Get(), 0, 0, SRCCOPY);
  } else {
    painter_->Paint(dc, form);  // short of memory: flicker rather than nothing
  }
  ::EndPaint(window.hwnd, &ps);
  return 0;
}

LRESULT Win32UiHost::SetCursorFor(FormWindow& window, WPARAM wParam, LPARAM lParam) {
  if (cursor_ == CursorShape::Wait) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  if (reinterpret_cast<HWND>(wParam) != window.hwnd || LOWORD(lParam) != HTCLIENT)
    return ::DefWindowProcW(window.hwnd, WM_SETCURSOR, wParam, lParam);
  POINT point;
  ::GetCursorPos(&point);
  ::ScreenToClient(window.hwnd, &point);
  const Control* control = window.form->ControlAt(point.x, point.y);
  const bool hand = control && control->enabled && control->cursor == CursorKind::Hand;
  ::SetCursor(::LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
  return TRUE;
}

bool Win32UiHost::PopupMenu(FormWindow& window, HWND from, LPARAM at) {
  const HWND hwnd = window.hwnd;
  const NativeChild* source = nullptr;
  for (const NativeChild& native : window.natives) {
    if (native.hwnd && (native.hwnd == from || ::IsChild(native.hwnd, from))) source = &native;
  }
  if (!source || source->control->popupMenu.empty()) return false;
  const Control& control = *source->control;
  UniqueMenu menu(::CreatePopupMenu());
  if (!menu) return true;
  for (std::size_t i = 0; i < control.popupMenu.size(); ++i) {
    ::AppendMenuW(menu.Get(), MF_STRING, i + 1, ToWide(control.popupMenu[i].text).c_str());
  }
  POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (at == -1) {
    // From the keyboard: at the control's top left corner.
    point = POINT{control.bounds.left + 4, control.bounds.top + 4};
    ::ClientToScreen(hwnd, &point);
  }
  const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
      menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, hwnd, nullptr));
  if (chosen == 0 || chosen > control.popupMenu.size()) return true;
  // A copy: the handler may change the menu or forget the form.
  const auto onClick = control.popupMenu[chosen - 1].onClick;
  if (onClick) onClick();
  Refresh(hwnd);
  return true;
}

void Win32UiHost::UserChanged(HWND hwnd, Control& control) {
  // Copies: a handler may forget the form (and with it the control).
  const auto onChange = control.onChange;
  const auto onClick = control.onClick;
  if (onChange) onChange();
  if (onClick && FindByWindow(hwnd)) onClick();
  Refresh(hwnd);
}

void Win32UiHost::NativeCommand(FormWindow& window, HWND child, UINT code) {
  for (const NativeChild& native : window.natives) {
    if (native.hwnd != child || !native.kind || !native.kind->command) continue;
    if (native.kind->command(child, *native.control, code)) UserChanged(window.hwnd, *native.control);
    return;
  }
}

bool Win32UiHost::NativeNotify(FormWindow& window, const NMHDR& header) {
  for (const NativeChild& native : window.natives) {
    if (!native.hwnd || native.hwnd != header.hwndFrom || !native.kind || !native.kind->notify)
      continue;
    if (native.kind->notify(native.hwnd, *native.control, header))
      UserChanged(window.hwnd, *native.control);
    return true;
  }
  return false;
}

bool Win32UiHost::MeasureItem(FormWindow& window, MEASUREITEMSTRUCT& item) {
  // Sent while the child is being made, before it is on the list: found by its
  // id, which is its control's place in the form.
  if (item.CtlType == ODT_MENU || item.CtlID < static_cast<UINT>(kFirstNativeId)) return false;
  const auto& controls = window.form->Controls();
  const std::size_t index = item.CtlID - static_cast<UINT>(kFirstNativeId);
  if (index >= controls.size()) return false;
  const Control& control = *controls[index];
  const NativeKind* kind = FindNativeKind(control.kind);
  if (!kind || !kind->measure) return false;
  const HDC dc = ::GetDC(window.hwnd);
  if (!dc) return false;
  const HFONT font = painter_->FontFor(dc, control.font);
  item.itemHeight = kind->measure(dc, font);
  ::ReleaseDC(window.hwnd, dc);
  return true;
}

bool Win32UiHost::DrawItem(FormWindow& window, const DRAWITEMSTRUCT& item) {
  if (item.CtlType == ODT_MENU) return false;
  for (const NativeChild& native : window.natives) {
    if (!native.hwnd || native.hwnd != item.hwndItem || !native.kind || !native.kind->draw)
      continue;
    native.kind->draw(item, *native.control);
    return true;
  }
  return false;
}

}  // namespace korvane
