// KorvaneBooster.exe: a hidden window titled "KorvaneBooster" (how the
// wizard's memory page knows it runs) and a notification icon that shows the
// memory figures and frees memory on request. Helper modes serve the
// installer: "/close" ends a running booster before its files are replaced
// ("/upgrade" does the same before an upgrade), "/resume" starts it again
// afterwards when it had been ended so, and "/uninstall" ends it and removes
// what would point at removed files (the Run value, the user's scheduled
// task) unless an upgrade is putting new files in their place.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "booster_text.h"
#include "core/context.h"
#include "core/registry.h"
#include "core/settings.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"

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
// How long a helper mode waits for a running booster to end before ending it.
constexpr DWORD kCloseWaitMs = 10000;
// Set by "/close" when it ended a running booster, so "/resume" knows to
// start the new one; in the installer's own key.
constexpr const char* kInstallerKey = "Software\\Trenvik\\Korvane Installer";
constexpr const char* kClosedValue = "BoosterClosed";
// Set by "/upgrade" to the minute it began: the old version's uninstall that
// an upgrade runs leaves the user's entries alone meanwhile (not every
// installer tells that uninstall it is part of an upgrade).
constexpr const char* kUpgradingValue = "Upgrading";
constexpr std::uint32_t kUpgradeMinutes = 60;

struct Booster {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  HICON icon = nullptr;
  UINT taskbar_created = 0;
  UINT restart = 0;
  bool icon_shown = false;
  UniqueHandle mutex;
  AppContext* context = nullptr;
  BoosterTexts texts;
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
  if (ReadMemory(total, avail)) tip.append("\n").append(BoosterTooltip(total, avail, g_booster.texts));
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
  const std::string report = BoosterTrimReport(trimmed, avail, g_booster.texts);
  Report("trimmed " + std::to_string(trimmed) + " of " + std::to_string(seen));
  UpdateIcon(report);
}

// The words of the language the wizard was last set to.
void LoadTexts() {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
  std::string folder;
  if (length > 0 && length < ARRAYSIZE(path)) {
    folder = FromWide(std::wstring_view(path, length));
    folder.erase(folder.find_last_of('\\') + 1);
  }
  OpenBoosterLanguage(*g_booster.context, folder);
  g_booster.texts = ReadBoosterTexts(*g_booster.context);
}

void ShowMenu(HWND window) {
  LoadTexts();  // the user may have chosen another language meanwhile
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, kCmdFree, ToWide(g_booster.texts.freeNow).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdExit, ToWide(g_booster.texts.exit).c_str());
  SetMenuDefaultItem(menu, kCmdFree, FALSE);
  POINT at{};
  GetCursorPos(&at);
  // Without this the menu stays open when the user clicks elsewhere.
  SetForegroundWindow(window);
  Report("menu " + std::to_string(at.x) + " " + std::to_string(at.y));
  Report("items " + g_booster.texts.freeNow + "|" + g_booster.texts.exit);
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
    case WM_QUERYENDSESSION:
      // Nothing to save: Windows (or an installer through the restart
      // manager) may end us at any time.
      return TRUE;
    case WM_ENDSESSION:
      if (wparam) {
        Report("session ends");
        DestroyWindow(window);
      }
      return 0;
    case WM_DESTROY:
      KillTimer(window, kRefreshTimer);
      RemoveIcon();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Keeps the thread's message queue served while a helper mode waits.
void WaitPumping(HANDLE handle, DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    const DWORD step = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50));
    if (handle) {
      if (MsgWaitForMultipleObjects(1, &handle, FALSE, step, QS_ALLINPUT) == WAIT_OBJECT_0) return;
    } else {
      Sleep(step);
      return;
    }
  }
}

// Ends the booster running in this session: asks it with WM_CLOSE, and ends
// one that does not go in time, so its files can be replaced or removed.
bool CloseRunning() {
  HWND window = FindWindowW(nullptr, kWindowTitle);
  if (!window) {
    Report("not running");
    return true;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
  PostMessageW(window, WM_CLOSE, 0, 0);
  if (process) {
    WaitPumping(process.Get(), kCloseWaitMs);
    if (WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) {
      TerminateProcess(process.Get(), 1);
      WaitPumping(process.Get(), kCloseWaitMs);
      Report("ended " + std::to_string(pid));
    } else {
      Report("closed " + std::to_string(pid));
    }
  } else {
    // Its rights shut us out of the process: watch its window instead.
    for (DWORD waited = 0; waited < kCloseWaitMs && IsWindow(window); waited += 50)
      WaitPumping(nullptr, 50);
    Report((IsWindow(window) ? "still running " : "closed ") + std::to_string(pid));
  }
  return !IsWindow(window);
}

// Minutes since 1601 by the system clock.
std::uint32_t MinutesNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  return static_cast<std::uint32_t>(ticks / 600000000ull);
}

bool UpgradeUnderWay(AppContext& context) {
  RegistryAccess& registry = context.registry;
  if (!registry.RegValueExists(RegRoot::CurrentUser, kInstallerKey, kUpgradingValue)) return false;
  const auto began = static_cast<std::uint32_t>(
      registry.ReadRegInteger(RegRoot::CurrentUser, kInstallerKey, kUpgradingValue));
  const std::uint32_t now = MinutesNow();
  return now >= began && now - began <= kUpgradeMinutes;
}

int CloseForInstaller(AppContext& context, bool upgrade) {
  if (upgrade)
    context.registry.WriteRegValue(RegRoot::CurrentUser, kInstallerKey, kUpgradingValue,
                                   MakeRegDword(MinutesNow()));
  const bool wasRunning = FindWindowW(nullptr, kWindowTitle) != nullptr;
  const bool closed = CloseRunning();
  if (wasRunning && closed)
    context.registry.WriteRegBool(RegRoot::CurrentUser, kInstallerKey, kClosedValue, true);
  return closed ? 0 : 1;
}

// True when "/close" ended a booster for the installer; the mark is used up.
bool TakeClosedMark(AppContext& context) {
  RegistryAccess& registry = context.registry;
  if (!registry.RegValueExists(RegRoot::CurrentUser, kInstallerKey, kClosedValue)) return false;
  registry.DeleteRegValue(RegRoot::CurrentUser, kInstallerKey, kClosedValue);
  return true;
}

// What uninstalling leaves behind otherwise: the Run value would start a
// program that is gone, the task would start the wizard that is gone.
int Uninstall(AppContext& context) {
  bool done = CloseRunning();
  if (UpgradeUnderWay(context)) {
    Report("entries kept: an upgrade replaces the program");
    return done ? 0 : 1;
  }
  TakeClosedMark(context);
  RegistryAccess& registry = context.registry;
  if (registry.RegValueExists(RegRoot::CurrentUser, kBoosterRunKey, kBoosterTitle)) {
    const bool removed = registry.DeleteRegValue(RegRoot::CurrentUser, kBoosterRunKey, kBoosterTitle);
    Report(removed ? "run value removed" : "run value kept");
    done = done && removed;
  }
  const std::string sid = context.system.UserSid();
  std::string error;
  if (sid.empty()) {
    Report("task kept: the account is not known");
    return 1;
  }
  if (!context.system.DeleteTask(ScheduleTaskName(sid), error)) {
    Report("task kept: " + error);
    return 1;
  }
  Report("task removed");
  // The Settings key stays for a later install: it must not claim a schedule.
  if (registry.RegValueExists(RegRoot::CurrentUser, kSettingsKey, setting::kScheduleEnabled))
    registry.WriteRegBool(RegRoot::CurrentUser, kSettingsKey, setting::kScheduleEnabled, false);
  return done ? 0 : 1;
}

enum class Mode { Run, Close, Upgrade, Resume, Uninstall, Unknown };

Mode ModeOf() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  Mode mode = Mode::Run;
  if (!args) return mode;
  if (count == 2 && lstrcmpiW(args[1], L"/close") == 0) mode = Mode::Close;
  else if (count == 2 && lstrcmpiW(args[1], L"/upgrade") == 0) mode = Mode::Upgrade;
  else if (count == 2 && lstrcmpiW(args[1], L"/resume") == 0) mode = Mode::Resume;
  else if (count == 2 && lstrcmpiW(args[1], L"/uninstall") == 0) mode = Mode::Uninstall;
  else if (count > 1) mode = Mode::Unknown;
  LocalFree(args);
  return mode;
}

}  // namespace
}  // namespace korvane

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace korvane;
  UseSafeLibrarySearch();
  g_booster.instance = instance;
  Win32Registry registry;
  Win32FileSystem files;
  Win32System system;
  AppContext context(registry, files, system);
  g_booster.context = &context;
  const Mode mode = ModeOf();
  switch (mode) {
    case Mode::Close:
    case Mode::Upgrade:
      return CloseForInstaller(context, mode == Mode::Upgrade);
    case Mode::Resume:
      context.registry.DeleteRegValue(RegRoot::CurrentUser, kInstallerKey, kUpgradingValue);
      if (!TakeClosedMark(context)) return 0;
      break;  // it ran before the installer closed it: run again
    case Mode::Uninstall:
      return Uninstall(context);
    case Mode::Unknown:
      Report("usage: KorvaneBooster [/close | /upgrade | /resume | /uninstall]");
      return 2;
    case Mode::Run:
      break;
  }
  LoadTexts();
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
  // Started from an elevated Korvane.exe we run elevated too, and the system
  // then drops messages from the user's own programs. Let through the shell's
  // TaskbarCreated (the icon comes back after Explorer restarts), the icon's
  // callbacks, and WM_CLOSE (the installer's helper runs with the user's rights).
  for (const UINT message : {g_booster.taskbar_created, kBoosterIconMessage, UINT{WM_CLOSE}})
    ChangeWindowMessageFilterEx(g_booster.window, message, MSGFLT_ALLOW, nullptr);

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
