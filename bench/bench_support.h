// Small helpers the benchmarks share.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

namespace korvane::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The benchmark's own folder, with a trailing backslash: data kept between
// runs lies there, outside the Wine prefix.
inline std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

}  // namespace korvane::bench
