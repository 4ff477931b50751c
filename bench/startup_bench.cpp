// Startup list benchmark under Wine: 300 entries across the registry sources
// and the user's Startup folder, one of whose programs is a 2 GiB file,
// refreshed and classified through the real classification library, against a
// plain loop that makes the same platform calls the result needs: enumerate
// the sources with their data, read the shortcuts, test each program where
// its command names it, and the library's own look at each program (its
// attributes; opening it once the first time it sees it). No digest is needed
// where no block list lists the file's size. Prints figures, not verdicts;
// each is the best of three runs.
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/context.h"
#include "core/registry.h"
#include "core/text.h"
#include "platform/utf.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system.h"
#include "startup/startup_engine.h"

namespace {

using korvane::bench::Clock;
using korvane::bench::ExeFolder;
using korvane::bench::Seconds;
using korvane::FromWide;

constexpr int kEntries = 300;
constexpr int kShortcuts = 50;
constexpr DWORD kSmallSize = 256 * 1024;                   // 299 files of 256 KiB ...
constexpr LONGLONG kLargeSize = 2048LL * 1024 * 1024;      // ... and one of 2 GiB
constexpr int kLargeIndex = 150;

std::wstring FilePath(const std::wstring& folder, int i) {
  wchar_t name[64];
  swprintf(name, 64, L"app%03d.exe", i);
  return folder + name;
}

// Kept between runs (they are outside the Wine prefix): making 1 GiB takes a while.
bool MakeFiles(const std::wstring& folder) {
  CreateDirectoryW(folder.c_str(), nullptr);
  std::vector<char> block(1024 * 1024);
  for (int i = 0; i < kEntries; ++i) {
    const LONGLONG size = i == kLargeIndex ? kLargeSize : kSmallSize;
    const std::wstring path = FilePath(folder, i);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
        ((static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == size)
      continue;
    korvane::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    if (i == kLargeIndex) {
      // Its length set, not written: the disk holds no 2 GiB, the file reads as zeros.
      LARGE_INTEGER end;
      end.QuadPart = size;
      if (!SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get()))
        return false;
      continue;
    }
    for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>(i * 31 + k);
    for (DWORD left = static_cast<DWORD>(size); left > 0;) {
      const DWORD chunk = std::min<DWORD>(left, static_cast<DWORD>(block.size()));
      DWORD written = 0;
      if (!WriteFile(file.Get(), block.data(), chunk, &written, nullptr) || written != chunk)
        return false;
      left -= chunk;
    }
  }
  return true;
}

struct Source {
  HKEY root;
  const wchar_t* path;
  int count;
};
// 250 registry entries in the six keys, 50 shortcuts.
const Source kSources[] = {
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 100},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 50},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 40},
    {HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", 20},
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 20},
    {HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 20},
};

std::wstring StartupFolder() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

bool MakeEntries(const std::wstring& files) {
  int i = 0;
  for (const Source& source : kSources) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(source.root, source.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    for (int k = 0; k < source.count; ++k, ++i) {
      const std::wstring command = L"\"" + FilePath(files, i) + L"\" /background";
      const std::wstring name = L"Bench entry " + std::to_wstring(i);
      RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
  }
  const std::wstring startup = StartupFolder();
  SHCreateDirectoryExW(nullptr, startup.c_str(), nullptr);
  korvane::ComApartment com;
  for (; i < kEntries; ++i) {
    korvane::ComPtr<IShellLinkW> link;
    korvane::ComPtr<IPersistFile> file;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.PutVoid())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid())))
      return false;
    link->SetPath(FilePath(files, i).c_str());
    const std::wstring lnk = startup + L"\\Bench " + std::to_wstring(i) + L".lnk";
    if (FAILED(file->Save(lnk.c_str(), TRUE))) return false;
  }
  return true;
}

// The floor: those calls with nothing around them. `firstSight`: the library
// has not seen the files yet.
double Floor(int& entries, bool firstSight) {
  const auto start = Clock::now();
  auto attributes = [firstSight](std::wstring path) {
    // The path as the command names it, in upper case as the engine has it.
    CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    if (firstSight) {
      korvane::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                             nullptr));
    }
  };
  entries = 0;
  for (const Source& source : kSources) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(source.root, source.path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      DWORD nameLength = 256;
      wchar_t data[1024];
      DWORD dataSize = sizeof data, type = 0;
      if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                        reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
        break;
      std::wstring command(data);
      if (command.size() > 1 && command[0] == L'"')
        command = command.substr(1, command.find(L'"', 1) - 1);
      attributes(command);
      ++entries;
    }
    RegCloseKey(key);
  }
  korvane::ComApartment com;
  const std::wstring startup = StartupFolder() + L"\\";
  WIN32_FIND_DATAW found;
  korvane::UniqueFindHandle search(FindFirstFileW((startup + L"*.lnk").c_str(), &found));
  for (bool more = search.Valid(); more; more = FindNextFileW(search.Get(), &found)) {
    korvane::ComPtr<IShellLinkW> link;
    korvane::ComPtr<IPersistFile> file;
    CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                     link.PutVoid());
    link->QueryInterface(IID_IPersistFile, file.PutVoid());
    wchar_t target[MAX_PATH] = {};
    if (SUCCEEDED(file->Load((startup + found.cFileName).c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)))
      attributes(target);
    ++entries;
  }
  return Seconds(Clock::now() - start);
}

// A copy of the library and its data whose block list also lists a digest
// for the 2 GiB file's size, so the library reads that whole file.
bool MakeReadingLibrary(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  CreateDirectoryW((to + L"Base").c_str(), nullptr);
  if (!CopyFileW((from + L"StopAPI4.dll").c_str(), (to + L"StopAPI4.dll").c_str(), FALSE))
    return false;
  for (const wchar_t* name : {L"stop.set", L"STOP.AVB", L"SUSPECT.TXT", L"SYSTEM.TXT"})
    if (!CopyFileW((from + L"Base\\" + name).c_str(), (to + L"Base\\" + name).c_str(), FALSE))
      return false;
  korvane::UniqueHandle list(CreateFileW((to + L"Base\\STOP.AVB").c_str(), FILE_APPEND_DATA, 0,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const std::string line = "\r\n" + std::string(64, '0') + " " + std::to_string(kLargeSize) +
                           " Benchmark: a digest of the 2 GiB file's size\r\n";
  DWORD written = 0;
  return list && WriteFile(list.Get(), line.data(), static_cast<DWORD>(line.size()), &written,
                           nullptr) &&
         written == line.size();
}

// Records when the window would have been pumped, and which row was being worked on.
class PumpClock final : public korvane::StartupProgress {
 public:
  explicit PumpClock(const korvane::StartupEngine*& engine) : engine_(engine) {}
  void ProcessMessages() override {
    const auto now = Clock::now();
    if (started_) {
      const double gap = Seconds(now - last_) * 1000;
      const int row = engine_ ? engine_->CurrentAnalysisRow : -1;
      const bool large = engine_ && row >= 0 && row < static_cast<int>(engine_->Items.size()) &&
                         engine_->Items[row].Command &&
                         engine_->Items[row].Command->find("APP150.EXE") != std::string::npos;
      (large ? longestLarge : longestOther) = std::max(large ? longestLarge : longestOther, gap);
    }
    started_ = true;
    last_ = now;
    ++pumps;
  }
  void Reset() {
    started_ = false;
    longestLarge = longestOther = 0;
    pumps = 0;
  }
  double longestLarge = 0, longestOther = 0;
  long pumps = 0;

 private:
  const korvane::StartupEngine*& engine_;
  bool started_ = false;
  Clock::time_point last_;
};

}  // namespace

int main() {
  const std::wstring exeFolder = ExeFolder();
  const std::wstring files = exeFolder + L"startup-bench-files\\";
  std::printf("making files (kept between runs)...\n");
  std::fflush(stdout);
  if (!MakeFiles(files) || !MakeEntries(files)) {
    std::printf("could not build the data\n");
    return 1;
  }
  std::printf("entries: %d, file bytes: %.2f GiB (one file of 2 GiB)\n", kEntries,
              (299.0 * kSmallSize + static_cast<double>(kLargeSize)) / (1024.0 * 1024 * 1024));

  korvane::ComApartment apartment;  // as the programs keep it for their whole run
  korvane::Win32Registry registry;
  korvane::Win32FileSystem fileSystem;
  korvane::Win32System system;
  korvane::Win32Shell shell;
  korvane::AppContext context(registry, fileSystem, system);
  context.folders.windows = korvane::WithBackslash(system.WindowsDirectory());
  context.folders.system = korvane::WithBackslash(system.SystemDirectory());
  context.osMajorVersion = 6;
  const korvane::StartupEngine* observed = nullptr;
  PumpClock pumps(observed);
  korvane::StartupEngine engine(context, shell, pumps);
  observed = &engine;
  // The library and its Base folder lie in the build folder, above the bench's own.
  const std::string libraryFolder = FromWide(exeFolder) + "..\\";
  engine.SetUp(libraryFolder);
  if (!engine.HasClassifier()) {
    std::printf("StopAPI4.dll not found in %s\n", libraryFolder.c_str());
    return 1;
  }

  // Warm the file cache for both sides alike: the floor and the first refresh
  // then both read from memory, as on a machine that has just started them.
  int entries = 0;
  Floor(entries, true);
  double floorFirst = 1e9, floorSecond = 1e9, first = 1e9, second = 1e9;
  double longestLarge = 0, longestOther = 0, longestSecond = 0;
  for (int run = 0; run < 3; ++run) {
    floorFirst = std::min(floorFirst, Floor(entries, true));
    floorSecond = std::min(floorSecond, Floor(entries, false));
    // A library loaded anew has seen no file.
    engine.TearDown();
    engine.SetUp(libraryFolder);
    pumps.Reset();
    auto start = Clock::now();
    engine.RefreshStartUpList();
    first = std::min(first, Seconds(Clock::now() - start));
    longestLarge = std::max(longestLarge, pumps.longestLarge);
    longestOther = std::max(longestOther, pumps.longestOther);

    pumps.Reset();
    start = Clock::now();
    engine.RefreshStartUpList();
    second = std::min(second, Seconds(Clock::now() - start));
    longestSecond = std::max({longestSecond, pumps.longestOther, pumps.longestLarge});
  }

  // The same list, with a block list that makes the library read the 2 GiB file.
  const std::wstring readingFolder = exeFolder + L"startup-bench-library\\";
  double reading = 0, longestReading = 0;
  if (MakeReadingLibrary(exeFolder + L"..\\", readingFolder)) {
    engine.TearDown();
    engine.SetUp(FromWide(readingFolder));
    pumps.Reset();
    const auto start = Clock::now();
    engine.RefreshStartUpList();
    reading = Seconds(Clock::now() - start);
    longestReading = pumps.longestLarge;
  }

  std::printf("rows: %zu (floor loop saw %d), classes: %s...\n", engine.Items.size(), entries,
              engine.ClassCodes.substr(0, 10).c_str());
  std::printf("floor, files not yet seen by the library: %.3f s\n", floorFirst);
  std::printf("refresh, first: %.3f s (%.2f x floor)\n", first, first / floorFirst);
  std::printf("floor, files seen before: %.3f s\n", floorSecond);
  std::printf("refresh, second (unchanged files): %.3f s (%.2f x floor)\n", second,
              second / floorSecond);
  std::printf("longest gap between pumps, other rows: %.1f ms\n", longestOther);
  std::printf("longest gap between pumps, the 2 GiB file's row: %.1f ms\n", longestLarge);
  std::printf("longest gap between pumps, second refresh: %.1f ms\n", longestSecond);
  std::printf("refresh with the 2 GiB file's size on a block list (the file is read whole): "
              "%.3f s, longest gap between pumps on its row: %.1f ms\n",
              reading, longestReading);
  engine.TearDown();
  return 0;
}
