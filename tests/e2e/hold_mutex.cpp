// Holds a mutex named as the program tests for ("Korvane") until killed or
// until the given number of seconds has passed, as another copy would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Korvane");
  if (!mutex) return 1;
  std::printf("holding\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(argc > 1 ? std::atoi(argv[1]) : 60) * 1000);
  CloseHandle(mutex);
  return 0;
}
