// Looks at and talks to the booster's hidden window, as the wizard's memory
// page does (by title only), for tests/e2e/run_booster.sh:
//   booster_probe windows       prints how many "KorvaneBooster" windows exist, then their pids
//   booster_probe restart       posts the registered "KorvaneBoosterRestart" message
//   booster_probe close         posts WM_CLOSE
//   booster_probe menu X Y      puts the cursor at X,Y and sends the icon's right-click
//   booster_probe taskbar       broadcasts "TaskbarCreated", as a restarted shell does
// Exit code 2 when the window is missing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "booster_text.h"

namespace {

BOOL CALLBACK Collect(HWND window, LPARAM out) {
  wchar_t title[64];
  if (GetWindowTextW(window, title, 64) > 0 && lstrcmpW(title, L"KorvaneBooster") == 0) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    reinterpret_cast<std::vector<DWORD>*>(out)->push_back(pid);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  if (std::strcmp(command, "windows") == 0) {
    std::vector<DWORD> pids;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&pids));
    std::printf("%zu", pids.size());
    for (DWORD pid : pids) std::printf(" %lu", static_cast<unsigned long>(pid));
    std::printf("\n");
    return 0;
  }
  if (std::strcmp(command, "taskbar") == 0) {
    return PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? 0 : 1;
  }
  HWND window = FindWindowW(nullptr, L"KorvaneBooster");
  if (!window) {
    std::printf("no window\n");
    return 2;
  }
  BOOL posted = FALSE;
  if (std::strcmp(command, "restart") == 0) {
    posted = PostMessageW(window, RegisterWindowMessageW(L"KorvaneBoosterRestart"), 0, 0);
  } else if (std::strcmp(command, "close") == 0) {
    posted = PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (std::strcmp(command, "menu") == 0 && argc > 3) {
    SetCursorPos(std::atoi(argv[2]), std::atoi(argv[3]));
    posted = PostMessageW(window, korvane::kBoosterIconMessage, 1, WM_RBUTTONUP);
  } else {
    std::fprintf(stderr, "usage: booster_probe windows|restart|close|menu X Y|taskbar\n");
    return 1;
  }
  return posted ? 0 : 1;
}
