// KorvaneBooster.exe: a hidden window titled "KorvaneBooster" (how the
// wizard's memory page knows it runs) and a notification icon that shows the
// memory figures and frees memory on request.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "booster_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace korvane {
namespace {

constexpr wchar_t kWindowTitle[] = L"KorvaneBooster";
constexpr wchar_t kWindowClass[] = L"KorvaneBoosterWindow";
constexpr wchar_t kMutexName[] = L"KorvaneBooster";
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 3000;
constexpr UINT kCmdFree = 100;
constexpr UINT kCmdExit = 101;

struct Booster {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  HICON icon = nullptr;
  UINT taskbar_created = 0;
  UINT restart = 0;
  bool icon_shown = false;
  UniqueHandle mutex;
};

Booster g_booster;

// Status lines for whoever started us with a redirected output (scripts);
// a start from the shell has no output and loses nothing.
void Report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool ReadMemory(std::uint64_t& total, std::uint64_t& avail) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return false;
  total = status.ullTotalPhys;
  avail = status.ullAvailPhys;
  return true;
}

void CopyText(wchar_t* out, std::size_t capacity, const std::string& text) {
  const std::wstring wide = ToWide(text);
  lstrcpynW(out, wide.c_str(), static_cast<int>(capacity));
}

NOTIFYICONDATAW IconData() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = g_booster.window;
  data.uID = kIconId;
  return data;
}

// Adds the icon, or brings its tooltip up to date; `balloon` is shown as a
// notification when given.
void UpdateIcon(const std::string& balloon = {}) {
  std::uint64_t total = 0, avail = 0;
  std::string tip = "KorvaneBooster";
  if (ReadMemory(total, avail)) tip.append("\n").append(BoosterTooltip(total, avail));
  NOTIFYICONDATAW data = IconData();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kBoosterIconMessage;
  data.hIcon = g_booster.icon;
  CopyText(data.szTip, ARRAYSIZE(data.szTip), tip);
  if (!balloon.empty()) {
    data.uFlags |= NIF_INFO;
    data.dwInfoFlags = NIIF_INFO;
    CopyText(data.szInfoTitle, ARRAYSIZE(data.szInfoTitle), "KorvaneBooster");
    CopyText(data.szInfo, ARRAYSIZE(data.szInfo), balloon);
  }
  if (g_booster.icon_shown && Shell_NotifyIconW(NIM_MODIFY, &data)) return;
  // Without a shell the icon cannot be added: the timer and TaskbarCreated try
  // again. A refused add may also mean the shell still has it.
  g_booster.icon_shown = Shell_NotifyIconW(NIM_ADD, &data) || Shell_NotifyIconW(NIM_MODIFY, &data);
}

void RemoveIcon() {
  if (!g_booster.icon_shown) return;
  NOTIFYICONDATAW data = IconData();
  Shell_NotifyIconW(NIM_DELETE, &data);
  g_booster.icon_shown = false;
}

// Asks every process we may open, ourselves included, to give its working
// set back; the pages return when touched. Returns how many agreed.
std::size_t TrimWorkingSets(std::size_t& seen) {
  std::size_t trimmed = 0;
  seen = 0;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == 0) continue;  // the idle process has no working set
    ++seen;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SET_QUOTA, FALSE,
                                     entry.th32ProcessID));
    if (!process) continue;  // another user's or a protected process
    if (SetProcessWorkingSetSize(process.Get(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1)))
      ++trimmed;
  }
  return trimmed;
}

void FreeMemoryNow() {
  std::size_t seen = 0;
  const std::size_t trimmed = TrimWorkingSets(seen);
  std::uint64_t total = 0, avail = 0;
  ReadMemory(total, avail);
  const std::string report = BoosterTrimReport(trimmed, avail);
  Report("trimmed " + std::to_string(trimmed) + " of " + std::to_string(seen));
  UpdateIcon(report);
}

void ShowMenu(HWND window) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, kCmdFree, L"Free memory now");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdExit, L"Exit");
  SetMenuDefaultItem(menu, kCmdFree, FALSE);
  POINT at{};
  GetCursorPos(&at);
  // Without this the menu stays open when the user clicks elsewhere.
  SetForegroundWindow(window);
  Report("menu " + std::to_string(at.x) + " " + std::to_string(at.y));
  const UINT command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                      at.x, at.y, 0, window, nullptr);
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (command == kCmdFree) FreeMemoryNow();
  if (command == kCmdExit) DestroyWindow(window);
}

// Starts a fresh copy of this program and ends this one. The mutex is given
// up first so the new copy is not refused; if it cannot start, we keep running.
void Restart(HWND window) {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
  if (length == 0 || length >= ARRAYSIZE(path)) return;
  RemoveIcon();
  g_booster.mutex.Reset();
  std::wstring command = L"\"" + std::wstring(path) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    Report("restart failed " + std::to_string(GetLastError()));
    g_booster.mutex.Reset(CreateMutexW(nullptr, FALSE, kMutexName));
    UpdateIcon();
    return;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  Report("restarted as " + std::to_string(info.dwProcessId));
  DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == g_booster.taskbar_created && message != 0) {
    // The shell restarted and forgot the icon.
    g_booster.icon_shown = false;
    UpdateIcon();
    Report(g_booster.icon_shown ? "icon shown again" : "icon not shown again");
    return 0;
  }
  if (message == g_booster.restart && message != 0) {
    Restart(window);
    return 0;
  }
  switch (message) {
    case kBoosterIconMessage:
      if (lparam == WM_RBUTTONUP || lparam == WM_LBUTTONUP || lparam == WM_CONTEXTMENU) ShowMenu(window);
      return 0;
    case WM_TIMER:
      if (wparam == kRefreshTimer) UpdateIcon();
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_ENDSESSION:
      if (wparam) RemoveIcon();
      return 0;
    case WM_DESTROY:
      KillTimer(window, kRefreshTimer);
      RemoveIcon();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace
}  // namespace korvane

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace korvane;
  g_booster.instance = instance;
  // One copy at a time: a second start leaves quietly.
  g_booster.mutex.Reset(CreateMutexW(nullptr, FALSE, kMutexName));
  if (g_booster.mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    Report("already running");
    return 0;
  }
  if (!g_booster.mutex && FindWindowW(nullptr, kWindowTitle)) return 0;

  g_booster.taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  g_booster.restart = RegisterWindowMessageW(L"KorvaneBoosterRestart");
  g_booster.icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
  const bool own_icon = g_booster.icon != nullptr;
  if (!own_icon) g_booster.icon = LoadIconW(nullptr, IDI_APPLICATION);

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class)) return 1;
  // A real top-level window (not message-only), never shown: the title is
  // found by FindWindow, and broadcasts such as TaskbarCreated reach it.
  g_booster.window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, kWindowTitle, WS_POPUP, 0, 0,
                                     0, 0, nullptr, nullptr, instance, nullptr);
  if (!g_booster.window) return 1;

  UpdateIcon();
  SetTimer(g_booster.window, kRefreshTimer, kRefreshMs, nullptr);
  Report("ready " + std::to_string(GetCurrentProcessId()) + (g_booster.icon_shown ? " icon" : " no-icon"));

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (own_icon) DestroyIcon(g_booster.icon);
  Report("closed");
  return 0;
}
