// Korvane.exe: the entry point, over the platform's own adapters.
#include <windows.h>

#include "app/win32/program.h"
#include "platform/win32/win32_system.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  korvane::UseSafeLibrarySearch();
  korvane::Win32System system;
  return korvane::RunKorvane(system);
}
