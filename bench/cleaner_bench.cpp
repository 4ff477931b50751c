// Cleaner scan benchmark under Wine: the whole scan (cache folder walk, then the
// user's and the machine's software branches) over 50,000 cache files in nested
// folders and 20,000 history values (a third stale), with a progress sink that
// pumps messages as the page does, against the floor measured in the same run:
//   a raw FindFirstFileExW/FindNextFileW walk of the same tree, plus
//   a raw RegOpenKeyExW/RegEnumKeyExW/RegEnumValueW/RegQueryValueExW walk of the
//   keys the scan enters (the same two branches, Microsoft and Classes left out),
//   plus one GetFileAttributesW per value the scan tests (a string that looks
//   like a path), which is the existence check the scan cannot do without.
// Prints figures, one per line, not verdicts.
//   cleaner_bench.exe            run (the file tree is kept beside it for the next run)
//   cleaner_bench.exe --remove   delete the kept file tree
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "cleaner/cleaner_engine.h"
#include "bench_support.h"
#include "core/context.h"
#include "core/text.h"
#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"

namespace {

using namespace korvane;
using korvane::bench::Clock;
using korvane::bench::ExeFolder;
using korvane::bench::Seconds;

// Bump when the data changes: a tree or keys of an older shape are built again.
constexpr int kVersion = 1;
constexpr int kOuter = 10, kInner = 5, kFilesPerFolder = 1000;  // 50 folders, 50,000 files
constexpr int kApps = 200, kValuesPerApp = 100;                 // 20,000 values
constexpr int kRounds = 5;
const wchar_t* const kBenchKey = L"Software\\KorvaneCleanerBench";

std::wstring OuterFolder(const std::wstring& cache, int outer) {
  wchar_t text[32];
  swprintf(text, 32, L"Content.IE5\\D%02d\\", outer);
  return cache + text;
}

std::wstring LeafFolder(const std::wstring& cache, int outer, int inner) {
  return OuterFolder(cache, outer) + L"E" + std::to_wstring(inner) + L"\\";
}

std::wstring CacheFile(const std::wstring& cache, int i) {
  const int folder = i / kFilesPerFolder;
  wchar_t name[32];
  swprintf(name, 32, L"f%04d.tmp", i % kFilesPerFolder);
  return LeafFolder(cache, folder / kInner, folder % kInner) + name;
}

bool WriteMarker(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file);
}

// The tree lies outside the Wine prefix, beside the program: made once, kept.
bool BuildFiles(const std::wstring& root, const std::wstring& cache, bool& built) {
  const std::wstring marker = root + L"built-" + std::to_wstring(kVersion) + L".txt";
  built = GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES;
  if (!built) return true;
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(cache.c_str(), nullptr);
  CreateDirectoryW((cache + L"Content.IE5").c_str(), nullptr);
  const std::string bytes(512, 'x');
  for (int outer = 0; outer < kOuter; ++outer) {
    CreateDirectoryW(OuterFolder(cache, outer).c_str(), nullptr);
    for (int inner = 0; inner < kInner; ++inner)
      CreateDirectoryW(LeafFolder(cache, outer, inner).c_str(), nullptr);
  }
  for (int i = 0; i < kOuter * kInner * kFilesPerFolder; ++i) {
    UniqueHandle file(CreateFileW(CacheFile(cache, i).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(i % 7 * 64), &written, nullptr);
  }
  return WriteMarker(marker);
}

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  UniqueFindHandle search(FindFirstFileW((folder + L"*").c_str(), &data));
  for (bool more = search.Valid(); more; more = FindNextFileW(search.Get(), &data)) {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveTree(folder + name + L"\\");
      RemoveDirectoryW((folder + name).c_str());
    } else {
      DeleteFileW((folder + name).c_str());
    }
  }
}

bool KeysBuilt() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD version = 0, size = sizeof version, type = 0;
  const bool built = RegQueryValueExW(key, L"Built", nullptr, &type,
                                      reinterpret_cast<BYTE*>(&version), &size) == ERROR_SUCCESS &&
                     type == REG_DWORD && version == kVersion;
  RegCloseKey(key);
  return built;
}

// One value in three names a file that is gone, the rest cache files that exist.
bool BuildKeys(const std::wstring& root, const std::wstring& cache) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
  for (int app = 0; app < kApps; ++app) {
    const std::wstring path =
        std::wstring(kBenchKey) + L"\\App" + std::to_wstring(app) + L"\\Recent File List";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      return false;
    for (int v = 0; v < kValuesPerApp; ++v) {
      const int i = app * kValuesPerApp + v;
      const std::wstring data = i % 3 == 0 ? root + L"gone\\doc" + std::to_wstring(i) + L".txt"
                                           : CacheFile(cache, i * 2 % 50000);
      const std::wstring name = L"File" + std::to_wstring(v);
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kBenchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const DWORD version = kVersion;
  RegSetValueExW(key, L"Built", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version), 4);
  RegCloseKey(key);
  return true;
}

// Pumps as the page does: at most one real message loop every 10 ms; notes the
// longest time between two real pumps.
class PumpingProgress final : public CleanerProgress {
 public:
  void ShowFileCount(std::int32_t) override {}
  void ShowValueCount(std::int32_t) override {}
  void SetProgressLine(std::string_view text) override { line_ = text; }
  void ProcessMessages() override {
    ++calls;
    const auto now = Clock::now();
    if (pumps > 0 && now - last_ < std::chrono::milliseconds(10)) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const auto done = Clock::now();
    const double gap = Seconds(now - last_) * 1000;
    if (pumps > 0 && gap > longestGap) {
      longestGap = gap;
      longestAt = line_;
    }
    last_ = done;
    ++pumps;
  }
  double longestGap = 0;
  std::string longestAt;  // the folder or key being walked when it ended
  long pumps = 0, calls = 0;

 private:
  Clock::time_point last_;
  std::string line_;
};

struct FloorCounts {
  long files = 0, folders = 0, keys = 0, values = 0, tests = 0;
  double longestFind = 0;  // ms: one find call, which no pump can split
};

void WalkFiles(const std::wstring& folder, FloorCounts& counts) {
  ++counts.folders;
  WIN32_FIND_DATAW data;
  const auto start = Clock::now();
  UniqueFindHandle search(FindFirstFileExW((folder + L"*.*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
  counts.longestFind = std::max(counts.longestFind, Seconds(Clock::now() - start) * 1000);
  for (bool more = search.Valid(); more; more = FindNextFileW(search.Get(), &data)) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0 &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        WalkFiles(folder + data.cFileName + L"\\", counts);
      continue;
    }
    ++counts.files;
  }
}

bool Skipped(const std::wstring& path) {
  std::wstring upper = path;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  return upper.find(L"MICROSOFT") != std::wstring::npos ||
         upper.find(L"CLASSES") != std::wstring::npos;
}

void WalkKeys(HKEY root, const std::wstring& path, FloorCounts& counts) {
  if (Skipped(path)) return;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  ++counts.keys;
  std::vector<std::wstring> subKeys, values;
  wchar_t name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    subKeys.emplace_back(name, length);
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 16384;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    values.emplace_back(name, length);
  }
  for (const std::wstring& value : values) {
    wchar_t data[512];
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    ++counts.values;
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                         &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      continue;
    data[size / sizeof(wchar_t)] = 0;
    // The values the scan tests for existence: the same rule, one test each.
    if (HistoryCandidate(FromWide(data))) {
      ++counts.tests;
      GetFileAttributesW(data);
    }
  }
  RegCloseKey(key);
  for (const std::wstring& sub : subKeys) WalkKeys(root, path + L"\\" + sub, counts);
}

double Floor(const std::wstring& cache, FloorCounts& counts) {
  counts = {};
  const auto start = Clock::now();
  WalkFiles(cache, counts);
  WalkKeys(HKEY_CURRENT_USER, L"Software", counts);
  WalkKeys(HKEY_LOCAL_MACHINE, L"Software", counts);
  return Seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::wstring root = ExeFolder() + L"cleaner-bench\\";
  const std::wstring cache = root + L"Temporary Internet Files\\";
  if (argc > 1 && std::string(argv[1]) == "--remove") {
    RemoveTree(root);
    RemoveDirectoryW(root.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
    std::printf("removed %s\n", FromWide(root).c_str());
    return 0;
  }

  const auto buildStart = Clock::now();
  bool filesBuilt = false;
  if (!BuildFiles(root, cache, filesBuilt)) {
    std::printf("cleaner_bench: could not make the cache files\n");
    return 1;
  }
  const bool keysBuilt = !KeysBuilt();
  if (keysBuilt && !BuildKeys(root, cache)) {
    std::printf("cleaner_bench: could not make the history values\n");
    return 1;
  }
  std::printf("files %s, values %s in: %.1f s\n", filesBuilt ? "made" : "kept",
              keysBuilt ? "made" : "kept", Seconds(Clock::now() - buildStart));

  Win32Registry registry;
  Win32FileSystem files;
  Win32System system;
  AppContext context(registry, files, system);
  context.folders.windows = WithBackslash(system.WindowsDirectory());
  context.folders.system = WithBackslash(system.SystemDirectory());
  // Upper-cased, as the cache folder is read from the registry.
  const std::string cacheFolder = AsciiUpper(FromWide(cache));

  // Warm the caches for both alike; then the best of five rounds, each the scan
  // and the floor back to back (the machine is shared and its speed drifts).
  FloorCounts counts;
  Floor(cache, counts);
  double scan = 1e9, floor = 1e9, longestGap = 0, longestFind = 0;
  std::string longestAt;
  long pumps = 0, calls = 0;
  std::vector<double> gaps;
  CleanerState state;
  for (int round = 0; round < kRounds; ++round) {
    PumpingProgress progress;
    const auto start = Clock::now();
    RunCleanerScan(context, state, progress, cacheFolder);
    const double roundScan = Seconds(Clock::now() - start);
    const double roundFloor = Floor(cache, counts);
    std::printf(
        "round %d: scan %.3f s, floor %.3f s, ratio %.3f, longest gap %.1f ms (at %s), longest "
        "find call %.1f ms\n",
        round + 1, roundScan, roundFloor, roundScan / roundFloor, progress.longestGap,
        progress.longestAt.c_str(), counts.longestFind);
    scan = std::min(scan, roundScan);
    floor = std::min(floor, roundFloor);
    if (progress.longestGap > longestGap) {
      longestGap = progress.longestGap;
      longestAt = progress.longestAt;
    }
    longestFind = std::max(longestFind, counts.longestFind);
    gaps.push_back(progress.longestGap);
    pumps = progress.pumps;
    calls = progress.calls;
  }

  std::printf("scan, best of five: %.3f s\n", scan);
  std::printf("floor (raw walks + existence tests), best of five: %.3f s\n", floor);
  std::printf("ratio scan / floor: %.3f\n", scan / floor);
  std::printf("longest gap between pumps: %.1f ms\n", longestGap);
  std::printf("longest gap between pumps ended in: %s\n", longestAt.c_str());
  // One round's gap can be another process's time slice on a busy machine.
  std::sort(gaps.begin(), gaps.end());
  std::printf("longest gap between pumps, median of the rounds: %.1f ms\n", gaps[gaps.size() / 2]);
  std::printf("longest single find call of the floor walk: %.1f ms\n", longestFind);
  std::printf("files listed: %d (floor walk saw %ld in %ld folders)\n", state.TempFileCount,
              counts.files, counts.folders);
  std::printf("values listed: %d (floor read %ld values in %ld keys, tested %ld)\n",
              state.TempValueCount, counts.values, counts.keys, counts.tests);
  std::printf("message loops run: %ld of %ld pump calls\n", pumps, calls);

  // The keys go; the file tree stays for the next run (--remove deletes it).
  const auto cleanStart = Clock::now();
  RegDeleteTreeW(HKEY_CURRENT_USER, kBenchKey);
  std::printf("bench keys deleted in: %.1f s\n", Seconds(Clock::now() - cleanStart));
  return 0;
}
