// Registry scan benchmark under Wine: the whole scan over a large synthetic
// registry and file tree, against floors measured in the same run:
//   (a) the scan's own registry calls replayed as raw advapi32 calls
//       (and, as (a'), through our registry adapter),
//   (b) the fewest raw calls that read the same data,
//   (c) a raw find-first/find-next walk of the folders the scan walks.
// Prints figures, one per line, not verdicts.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "core/text.h"
#include "platform/counting_registry.h"
#include "platform/forwarding_file_system.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"
#include "regrepair/scan_engine.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Bump when the synthetic data changes: an older prefix is then built again.
constexpr DWORD kBuildVersion = 1;
const wchar_t* const kMarkerKey = L"SOFTWARE\\KorvaneBench";
const wchar_t* const kProgramFiles = L"C:\\KorvaneBenchPF";
constexpr int kClsids = 20000;
constexpr int kInterfaces = 10000;
constexpr int kTypeLibs = 2000;
constexpr int kExtensions = 5000;  // plus as many class names: 10,000 HKCR names
constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 100;  // 50,000 files

// Families of ids: classes, interfaces, type libraries, and ids nothing registers.
enum Family : unsigned { kClass = 1, kIface = 2, kLib = 3, kNowhere = 9 };

std::wstring Guid(Family family, int i) {
  wchar_t text[48];
  swprintf(text, 48, L"{%08X-4B52-4E56-8000-%012X}", 0xB0000000u | (family << 20), i);
  return text;
}

// One file per index, a program or a library by turns.
std::wstring ExistingFile(int i) {
  const wchar_t* extension = i % 2 ? L"exe" : L"dll";
  wchar_t text[96];
  swprintf(text, 96, L"%ls\\Vendor%03d\\file%03d.%ls", kProgramFiles,
           (i / kFilesPerFolder) % kFolders, i % kFilesPerFolder, extension);
  return text;
}

std::wstring MissingFile(int i, const wchar_t* extension) {
  wchar_t text[96];
  swprintf(text, 96, L"%ls\\Gone%03d\\file%03d.%ls", kProgramFiles, i % kFolders, i % 1000,
           extension);
  return text;
}

// The writes keep parents open and make multi-level subkeys in one call.
class Writer {
 public:
  static HKEY Make(HKEY parent, const std::wstring& sub) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return nullptr;
    return key;
  }
  static void Sz(HKEY key, const wchar_t* name, const std::wstring& text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  // A subkey holding one string value, closed at once.
  static void SubSz(HKEY parent, const std::wstring& sub, const wchar_t* name,
                    const std::wstring& text) {
    HKEY key = Make(parent, sub);
    if (!key) return;
    Sz(key, name, text);
    RegCloseKey(key);
  }
};

bool AlreadyBuilt() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMarkerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD version = 0, size = sizeof(version), type = 0;
  const bool built = RegQueryValueExW(key, L"Built", nullptr, &type,
                                      reinterpret_cast<BYTE*>(&version), &size) == ERROR_SUCCESS &&
                     type == REG_DWORD && version == kBuildVersion;
  RegCloseKey(key);
  return built;
}

// About a third of every kind is broken in a way one check reports.
bool BuildRegistry() {
  HKEY classes = Writer::Make(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes");
  if (!classes) return false;
  HKEY clsid = Writer::Make(classes, L"CLSID");
  for (int i = 0; i < kClsids && clsid; ++i) {
    HKEY key = Writer::Make(clsid, Guid(kClass, i));
    if (!key) continue;
    Writer::Sz(key, L"", L"Korvane bench class " + std::to_wstring(i));
    switch (i % 9) {
      case 0:  // server gone
        Writer::SubSz(key, L"InprocServer32", L"", MissingFile(i, L"dll"));
        break;
      case 1:  // local server gone
        Writer::SubSz(key, L"LocalServer32", L"",
                      L"\"" + MissingFile(i, L"exe") + L"\" /automation");
        break;
      case 2:  // type library not registered
        Writer::SubSz(key, L"InprocServer32", L"", ExistingFile(i));
        Writer::SubSz(key, L"TypeLib", L"", Guid(kNowhere, i));
        break;
      case 3:
        Writer::SubSz(key, L"LocalServer32", L"", L"\"" + ExistingFile(i) + L"\" /automation");
        break;
      case 4:
        Writer::SubSz(key, L"InprocServer32", L"", ExistingFile(i));
        Writer::SubSz(key, L"TypeLib", L"", Guid(kLib, i % kTypeLibs));
        break;
      default:
        Writer::SubSz(key, L"InprocServer32", L"", ExistingFile(i));
        break;
    }
    if (i % 4 == 0)
      Writer::SubSz(key, L"ProgID", L"", L"KorvaneBench.File" + std::to_wstring(i / 4));
    RegCloseKey(key);
  }
  if (clsid) RegCloseKey(clsid);

  HKEY interfaces = Writer::Make(classes, L"Interface");
  for (int i = 0; i < kInterfaces && interfaces; ++i) {
    HKEY key = Writer::Make(interfaces, Guid(kIface, i));
    if (!key) continue;
    switch (i % 9) {
      case 0:  // no values anywhere in the tree
        RegCloseKey(Writer::Make(key, L"ProxyStubClsid32"));
        break;
      case 1:
        Writer::Sz(key, L"", L"IKorvaneBench" + std::to_wstring(i));
        Writer::SubSz(key, L"TypeLib", L"", Guid(kNowhere, i));
        break;
      case 2:
        Writer::Sz(key, L"", L"IKorvaneBench" + std::to_wstring(i));
        Writer::SubSz(key, L"ProxyStubClsid32", L"", Guid(kNowhere, i));
        break;
      default:
        Writer::Sz(key, L"", L"IKorvaneBench" + std::to_wstring(i));
        Writer::SubSz(key, L"NumMethods", L"", L"5");
        Writer::SubSz(key, L"ProxyStubClsid32", L"", Guid(kClass, i));
        Writer::SubSz(key, L"TypeLib", L"", Guid(kLib, i % kTypeLibs));
        break;
    }
    RegCloseKey(key);
  }
  if (interfaces) RegCloseKey(interfaces);

  HKEY typeLibs = Writer::Make(classes, L"TypeLib");
  for (int i = 0; i < kTypeLibs && typeLibs; ++i) {
    HKEY key = Writer::Make(typeLibs, Guid(kLib, i));
    if (!key) continue;
    if (i % 6 == 0) {  // no values anywhere in the tree
      RegCloseKey(Writer::Make(key, L"1.0"));
    } else {
      HKEY version = Writer::Make(key, L"1.0");
      if (version) {
        Writer::Sz(version, L"", L"Korvane bench library " + std::to_wstring(i));
        Writer::SubSz(version, L"0\\win32", L"", ExistingFile(i));
        Writer::SubSz(version, L"FLAGS", L"", L"0");
        // An empty help folder is what the check reports.
        Writer::SubSz(version, L"HELPDIR", L"",
                      i % 6 == 1 ? std::wstring() : ExistingFile(i).substr(0, 28));
        RegCloseKey(version);
      }
    }
    RegCloseKey(key);
  }
  if (typeLibs) RegCloseKey(typeLibs);

  for (int i = 0; i < kExtensions; ++i) {
    wchar_t extension[16];
    swprintf(extension, 16, L".kb%04d", i);
    const std::wstring className =
        (i % 9 == 0 ? L"KorvaneBench.Gone" : L"KorvaneBench.File") + std::to_wstring(i);
    Writer::SubSz(classes, extension, L"", className);

    HKEY key = Writer::Make(classes, L"KorvaneBench.File" + std::to_wstring(i));
    if (!key) continue;
    Writer::Sz(key, L"", L"Korvane bench file");
    switch (i % 9) {
      case 1:
        Writer::SubSz(key, L"CLSID", L"", Guid(kNowhere, i));
        break;
      case 2:
        Writer::SubSz(key, L"shell\\open\\command", L"",
                      L"\"" + MissingFile(i, L"exe") + L"\" \"%1\"");
        break;
      case 3:
        Writer::SubSz(key, L"DefaultIcon", L"", MissingFile(i, L"dll") + L",0");
        break;
      default:
        Writer::SubSz(key, L"CLSID", L"", Guid(kClass, i));
        Writer::SubSz(key, L"DefaultIcon", L"", ExistingFile(i) + L",1");
        Writer::SubSz(key, L"shell\\open\\command", L"", L"\"" + ExistingFile(i) + L"\" \"%1\"");
        break;
    }
    RegCloseKey(key);
  }
  RegCloseKey(classes);
  return true;
}

bool BuildFiles() {
  CreateDirectoryW(kProgramFiles, nullptr);
  for (int folder = 0; folder < kFolders; ++folder) {
    wchar_t path[MAX_PATH];
    swprintf(path, MAX_PATH, L"%ls\\Vendor%03d", kProgramFiles, folder);
    CreateDirectoryW(path, nullptr);
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const std::wstring name = ExistingFile(folder * kFilesPerFolder + file);
      HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  }
  return GetFileAttributesW(kProgramFiles) != INVALID_FILE_ATTRIBUTES;
}

bool PointProgramFiles() {
  HKEY key = Writer::Make(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  if (!key) return false;
  Writer::Sz(key, L"ProgramFilesDir", kProgramFiles);
  RegCloseKey(key);
  return true;
}

void MarkBuilt() {
  HKEY key = Writer::Make(HKEY_LOCAL_MACHINE, kMarkerKey);
  if (!key) return;
  const DWORD version = kBuildVersion;
  RegSetValueExW(key, L"Built", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version), 4);
  RegCloseKey(key);
}


// A ScanProgress that shows nothing: it notes the longest gap between pumps and
// where each check ends.
class QuietProgress final : public ScanProgress {
 public:
  explicit QuietProgress(const CountingRegistry& counting) : counting_(counting) {}
  struct Mark {
    Clock::time_point at;
    std::size_t calls;
  };
  void SetBarWidth(int, int) override {}
  void SetBarFull(int) override {}
  void SetInfoLine(std::string_view) override {}
  void SetHintLine(std::string_view text) override {
    // The walk shows folders; the first empty hint is the end of the walk.
    if (text.empty() && marks.empty()) marks.push_back({Clock::now(), counting_.Total()});
  }
  void ShowCount(int, std::int32_t, std::string_view) override {
    marks.push_back({Clock::now(), counting_.Total()});
  }
  void ProcessMessages() override {
    const auto now = Clock::now();
    const double gap = std::chrono::duration<double>(now - last).count();
    if (pumps > 0 && gap > longestGap) {
      longestGap = gap;
      longestGapStep = marks.size();
    }
    last = now;
    ++pumps;
  }
  void ShowSummary(std::string_view, SuggestedButton) override {}

  std::vector<Mark> marks;
  double longestGap = 0;
  std::size_t longestGapStep = 0;  // index into the steps; 0 is the folder walk
  std::size_t pumps = 0;
  Clock::time_point last;

 private:
  const CountingRegistry& counting_;
};

// Times the file tests the checks make (outside the folder walk).
class TimedFiles final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  bool FileExists(std::string_view path) override {
    const auto start = Clock::now();
    const bool found = inner_.FileExists(path);
    const double spent = Seconds(start);
    seconds += spent;
    ++tests;
    (found ? foundSeconds : missingSeconds) += spent;
    fileTests.push_back({std::string(path), found});
    if (marks) {
      if (stepSeconds.size() <= marks->size()) stepSeconds.resize(marks->size() + 1);
      stepSeconds[marks->size()] += spent;
    }
    return found;
  }
  bool DirectoryExists(std::string_view path) override {
    const auto start = Clock::now();
    const bool found = inner_.DirectoryExists(path);
    seconds += Seconds(start);
    ++tests;
    return found;
  }

  struct Test {
    std::string path;
    bool found;
  };
  double seconds = 0, foundSeconds = 0, missingSeconds = 0;
  std::size_t tests = 0;
  std::vector<Test> fileTests;
  const std::vector<QuietProgress::Mark>* marks = nullptr;  // to share the time out by step
  std::vector<double> stepSeconds;
};

// Times what the scan spends inside the real registry backend (our adapter and
// the platform), so the rest is the engine's own work.
class TimedRegistry final : public RegistryBackend {
 public:
  explicit TimedRegistry(RegistryBackend& inner) : inner_(inner) {}
  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override {
    const auto start = Clock::now();
    auto key = inner_.Open(root, path, access);
    seconds += Seconds(start);
    return key ? std::make_unique<Key>(std::move(key), *this) : nullptr;
  }
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override {
    const auto start = Clock::now();
    auto key = inner_.Create(root, path);
    seconds += Seconds(start);
    return key ? std::make_unique<Key>(std::move(key), *this) : nullptr;
  }
  bool DeleteTree(RegRoot root, std::string_view path) override {
    const auto start = Clock::now();
    const bool ok = inner_.DeleteTree(root, path);
    seconds += Seconds(start);
    return ok;
  }

  double seconds = 0;

 private:
  class Key final : public RegKey {
   public:
    Key(std::unique_ptr<RegKey> inner, TimedRegistry& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    ~Key() override {
      const auto start = Clock::now();
      inner_.reset();
      owner_.seconds += Seconds(start);
    }
    bool SubKeyNames(std::vector<std::string>& names) override {
      return Time([&] { return inner_->SubKeyNames(names); });
    }
    bool SubKeyNamesPaced(std::vector<std::string>& names,
                          const std::function<bool()>& between) override {
      return Time([&] { return inner_->SubKeyNamesPaced(names, between); });
    }
    bool ValueNames(std::vector<std::string>& names) override {
      return Time([&] { return inner_->ValueNames(names); });
    }
    bool ValueNamesPaced(std::vector<std::string>& names,
                         const std::function<bool()>& between) override {
      return Time([&] { return inner_->ValueNamesPaced(names, between); });
    }
    bool HasSubKeys() override {
      return Time([&] { return inner_->HasSubKeys(); });
    }
    bool QueryValue(std::string_view name, RegValue& value) override {
      return Time([&] { return inner_->QueryValue(name, value); });
    }
    bool SetValue(std::string_view name, const RegValue& value) override {
      return Time([&] { return inner_->SetValue(name, value); });
    }
    bool DeleteValue(std::string_view name) override {
      return Time([&] { return inner_->DeleteValue(name); });
    }

   private:
    template <typename Call>
    bool Time(Call call) {
      const auto start = Clock::now();
      const bool ok = call();
      owner_.seconds += Seconds(start);
      return ok;
    }
    std::unique_ptr<RegKey> inner_;
    TimedRegistry& owner_;
  };

  RegistryBackend& inner_;
};

// One recorded call with its text already in UTF-16, so the loop times only the platform.
struct RawCall {
  RegCall kind;
  HKEY root;
  std::uint32_t key;
  std::wstring text;  // the path of an open, the value name of a query
};

std::vector<RawCall> ToRaw(const std::vector<RegCallRecord>& calls) {
  std::vector<RawCall> raw;
  raw.reserve(calls.size());
  for (const RegCallRecord& call : calls) {
    const bool opens = call.kind == RegCall::OpenRead || call.kind == RegCall::OpenFull;
    raw.push_back({call.kind, RootHandle(call.root), call.key,
                   ToWide(opens ? std::string_view(call.path) : std::string_view(call.name))});
  }
  return raw;
}

struct LoopResult {
  double seconds = 0;
  std::size_t apiCalls = 0;
  std::size_t found = 0;  // successful opens and queries, as a check on the work done
};

std::size_t EnumerateAll(HKEY key, bool values) {
  wchar_t name[16384];
  std::size_t calls = 0;
  for (DWORD index = 0;; ++index) {
    DWORD length = values ? 16384 : 256;
    ++calls;
    const LSTATUS status =
        values ? RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr)
               : RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
  }
  return calls;
}

bool Query(HKEY key, const std::wstring& name, std::size_t& calls) {
  BYTE data[1024];
  DWORD type = 0, size = sizeof(data);
  ++calls;
  LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size);
  if (status == ERROR_MORE_DATA) {
    std::vector<BYTE> big(size);
    ++calls;
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type, big.data(), &size);
  }
  return status == ERROR_SUCCESS;
}

// (a) The scan's calls in order, straight to advapi32.
LoopResult Replay(const std::vector<RawCall>& calls, std::size_t& writesSkipped) {
  LoopResult result;
  std::unordered_map<std::uint32_t, HKEY> open;
  writesSkipped = 0;
  const auto start = Clock::now();
  for (const RawCall& call : calls) {
    HKEY key = nullptr;
    if (call.key != 0 && call.kind != RegCall::OpenRead && call.kind != RegCall::OpenFull) {
      const auto found = open.find(call.key);
      if (found != open.end()) key = found->second;
    }
    switch (call.kind) {
      case RegCall::OpenRead:
      case RegCall::OpenFull: {
        HKEY opened = nullptr;
        ++result.apiCalls;
        if (RegOpenKeyExW(call.root, call.text.c_str(), 0,
                          call.kind == RegCall::OpenFull ? KEY_ALL_ACCESS : KEY_READ,
                          &opened) == ERROR_SUCCESS) {
          ++result.found;
          if (call.key != 0)
            open[call.key] = opened;
          else
            RegCloseKey(opened);
        }
        break;
      }
      case RegCall::EnumSubKeys:
      case RegCall::EnumValues:
        if (key) result.apiCalls += EnumerateAll(key, call.kind == RegCall::EnumValues);
        break;
      case RegCall::HasSubKeys:
        if (key) {
          wchar_t name[256];
          DWORD length = 256;
          ++result.apiCalls;
          RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        }
        break;
      case RegCall::Query:
        if (key && Query(key, call.text, result.apiCalls)) ++result.found;
        break;
      case RegCall::Close:
        if (key) {
          ++result.apiCalls;
          RegCloseKey(key);
          open.erase(call.key);
        }
        break;
      default:  // a scan writes nothing; should it ever, it is not replayed
        ++writesSkipped;
        break;
    }
  }
  result.seconds = Seconds(start);
  for (auto& [id, key] : open) RegCloseKey(key);
  return result;
}

// (a') The same calls through our adapter, without the engine or the file tests
// between them: separates the adapter's cost from the scan's.
double ReplayThroughAdapter(const std::vector<RegCallRecord>& calls) {
  Win32Registry registry;
  std::unordered_map<std::uint32_t, std::unique_ptr<RegKey>> open;
  std::vector<std::string> names;
  RegValue value;
  const auto start = Clock::now();
  for (const RegCallRecord& call : calls) {
    RegKey* key = nullptr;
    if (const auto found = open.find(call.key); found != open.end()) key = found->second.get();
    switch (call.kind) {
      case RegCall::OpenRead:
      case RegCall::OpenFull: {
        auto opened =
            registry.Open(call.root, call.path,
                          call.kind == RegCall::OpenFull ? RegAccess::Full : RegAccess::Read);
        if (opened && call.key != 0) open[call.key] = std::move(opened);
        break;
      }
      case RegCall::EnumSubKeys:
        if (key) key->SubKeyNames(names);
        break;
      case RegCall::EnumValues:
        if (key) key->ValueNames(names);
        break;
      case RegCall::HasSubKeys:
        if (key) key->HasSubKeys();
        break;
      case RegCall::Query:
        if (key) key->QueryValue(call.name, value);
        break;
      case RegCall::Close:
        open.erase(call.key);
        break;
      default:
        break;
    }
  }
  return Seconds(start);
}

// Everything the scan read from one key.
struct KeyReads {
  HKEY root = nullptr;
  std::wstring path;
  bool subKeys = false;
  bool firstSubKey = false;
  bool values = false;
  std::vector<std::wstring> names;
  std::set<std::string> seen;
};

std::string Identity(RegRoot root, std::string_view text) {
  return std::to_string(static_cast<std::uint32_t>(root)) + "|" + AsciiUpper(text);
}

// (b) input: one entry per distinct key, in first-visit order.
std::vector<KeyReads> LeastReads(const std::vector<RegCallRecord>& calls) {
  std::vector<KeyReads> keys;
  std::unordered_map<std::string, std::size_t> index;
  for (const RegCallRecord& call : calls) {
    if (call.kind == RegCall::Close) continue;
    const std::string id = Identity(call.root, call.path);
    auto found = index.find(id);
    if (found == index.end()) {
      found = index.emplace(id, keys.size()).first;
      KeyReads reads;
      reads.root = RootHandle(call.root);
      reads.path = ToWide(call.path);
      keys.push_back(std::move(reads));
    }
    KeyReads& reads = keys[found->second];
    switch (call.kind) {
      case RegCall::EnumSubKeys:
        reads.subKeys = true;
        break;
      case RegCall::HasSubKeys:
        reads.firstSubKey = true;
        break;
      case RegCall::EnumValues:
        reads.values = true;
        break;
      case RegCall::Query:
        if (reads.seen.insert(AsciiUpper(call.name)).second)
          reads.names.push_back(ToWide(call.name));
        break;
      default:
        break;
    }
  }
  return keys;
}

LoopResult LeastLoop(const std::vector<KeyReads>& keys) {
  LoopResult result;
  const auto start = Clock::now();
  for (const KeyReads& reads : keys) {
    HKEY key = nullptr;
    ++result.apiCalls;
    if (RegOpenKeyExW(reads.root, reads.path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    ++result.found;
    if (reads.subKeys) {
      result.apiCalls += EnumerateAll(key, false);
    } else if (reads.firstSubKey) {
      wchar_t name[256];
      DWORD length = 256;
      ++result.apiCalls;
      RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    }
    if (reads.values) result.apiCalls += EnumerateAll(key, true);
    for (const std::wstring& name : reads.names)
      if (Query(key, name, result.apiCalls)) ++result.found;
    ++result.apiCalls;
    RegCloseKey(key);
  }
  result.seconds = Seconds(start);
  return result;
}

// (c) The walk the scan makes, without our code: junctions are not followed.
void Walk(const std::wstring& folder, std::size_t& files, std::size_t& calls) {
  WIN32_FIND_DATAW data;
  ++calls;
  HANDLE search = FindFirstFileW((folder + L"*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ++files;
    } else if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0 &&
               !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      Walk(folder + data.cFileName + L"\\", files, calls);
    }
    ++calls;
  } while (FindNextFileW(search, &data));
  ++calls;
  FindClose(search);
}

double RawWalk(const std::vector<std::string>& folders, std::size_t& files, std::size_t& calls) {
  files = calls = 0;
  const auto start = Clock::now();
  for (const std::string& folder : folders) Walk(ToWide(folder), files, calls);
  return Seconds(start);
}

const char* const kStepNames[] = {"software locations",
                                  "shared programs",
                                  "known programs",
                                  "extensions (HKCR)",
                                  "extensions (HKLM classes)",
                                  "fonts",
                                  "fonts (NT)",
                                  "sounds",
                                  "help",
                                  "COM",
                                  "ActiveX",
                                  "interfaces",
                                  "type libraries",
                                  "startup",
                                  "uninstall"};

// Opens of keys that this scan had already opened (or failed to open) before.
struct OpenFigures {
  std::size_t opens = 0, distinct = 0, failed = 0, distinctFailed = 0;
};

OpenFigures CountOpens(const std::vector<RegCallRecord>& calls) {
  OpenFigures figures;
  std::set<std::string> seen, seenFailed;
  for (const RegCallRecord& call : calls) {
    if (call.kind != RegCall::OpenRead && call.kind != RegCall::OpenFull) continue;
    ++figures.opens;
    const std::string id = Identity(call.root, call.path);
    if (seen.insert(id).second) ++figures.distinct;
    if (!call.ok) {
      ++figures.failed;
      if (seenFailed.insert(id).second) ++figures.distinctFailed;
    }
  }
  return figures;
}

// How many of the scan's file tests the walk's own index could have answered
// (paths below a walked folder), whether those answers agree with the platform,
// and what answering them from memory costs.
void ReportIndexAnswers(const std::vector<TimedFiles::Test>& tests, const FileIndex& index,
                        const std::vector<std::string>& walked) {
  std::set<std::string> known;
  for (const std::string& entry : index) {
    const std::size_t cut = entry.find('=');
    if (cut == std::string::npos) continue;
    known.insert(AsciiUpper(entry.substr(cut + 1) + entry.substr(0, cut)));
  }
  std::vector<std::string> upperWalked;
  for (const std::string& folder : walked) upperWalked.push_back(AsciiUpper(folder));
  std::size_t answerable = 0, disagree = 0;
  const auto start = Clock::now();
  for (const TimedFiles::Test& test : tests) {
    const std::string path = AsciiUpper(test.path);
    bool below = false;
    for (const std::string& folder : upperWalked) below = below || path.starts_with(folder);
    if (!below) continue;
    ++answerable;
    if (known.contains(path) != test.found) ++disagree;
  }
  const double seconds = Seconds(start);
  std::printf("scan file tests below a walked folder: %zu\n", answerable);
  std::printf("scan file tests where the index disagrees: %zu\n", disagree);
  std::printf("index lookups for those tests: %.3f s\n", seconds);
}

// "CLSID\*\*" for "CLSID\{...}\InprocServer32": the first name, then one star per level.
std::string Shape(std::string_view path) {
  const std::size_t cut = path.find('\\');
  std::string shape = AsciiUpper(path.substr(0, cut));
  if (cut == std::string_view::npos) return shape;
  for (std::size_t i = cut; i < path.size(); ++i)
    if (path[i] == '\\') shape += "\\*";
  return shape;
}

// Which kinds of key are opened more than once, and which are probed and missing.
void ReportOpenShapes(const std::vector<RegCallRecord>& calls) {
  std::set<std::string> seen;
  std::map<std::string, std::size_t> again, missing;
  for (const RegCallRecord& call : calls) {
    if (call.kind != RegCall::OpenRead && call.kind != RegCall::OpenFull) continue;
    const std::string prefix = call.root == RegRoot::ClassesRoot ? "HKCR\\" : "";
    if (!seen.insert(Identity(call.root, call.path)).second) ++again[prefix + Shape(call.path)];
    if (!call.ok) ++missing[prefix + Shape(call.path)];
  }
  auto top = [](const std::map<std::string, std::size_t>& counts, const char* what) {
    std::vector<std::pair<std::size_t, std::string>> sorted;
    for (const auto& [shape, count] : counts) sorted.emplace_back(count, shape);
    std::sort(sorted.rbegin(), sorted.rend());
    for (std::size_t i = 0; i < sorted.size() && i < 6; ++i)
      std::printf("scan %s %s: %zu\n", what, sorted[i].second.c_str(), sorted[i].first);
  };
  top(again, "repeated opens of");
  top(missing, "failed opens of");
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const auto buildStart = Clock::now();
  const bool built = AlreadyBuilt();
  if (!built) {
    if (!BuildRegistry() || !BuildFiles()) {
      std::printf("scan_bench: could not build the synthetic registry or file tree\n");
      return 1;
    }
    MarkBuilt();
  }
  if (!PointProgramFiles()) {
    std::printf("scan_bench: could not set the Program Files folder\n");
    return 1;
  }
  std::printf("synthetic data %s in: %.1f s\n", built ? "checked" : "built", Seconds(buildStart));

  Win32Registry win32;
  TimedRegistry timed(win32);
  CountingRegistry counting(timed);
  Win32FileSystem win32Files;
  TimedFiles files(win32Files);
  Win32System system;
  AppContext context(counting, files, system);
  context.folders.windows = WithBackslash(system.WindowsDirectory());
  context.folders.programFiles = WithBackslash(context.registry.ReadRegString(
      RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"));
  const std::vector<std::string> walked = {context.folders.windows, context.folders.programFiles};
  std::printf("folders walked: %s and %s\n", walked[0].c_str(), walked[1].c_str());

  // Warm the file cache so neither the scan nor the floor pays for a first read.
  std::size_t walkFiles = 0, walkCalls = 0;
  double floorC = RawWalk(walked, walkFiles, walkCalls);

  counting.Reset();
  counting.SetRecording(true);
  ScanState state;
  QuietProgress progress(counting);
  files.marks = &progress.marks;
  timed.seconds = 0;
  const auto scanStart = Clock::now();
  const ScanOutcome outcome = RunScan(context, state, progress);
  const double firstScan = Seconds(scanStart);
  counting.SetRecording(false);
  if (!outcome.ran || outcome.stopped) {
    std::printf("scan_bench: the scan did not run to the end\n");
    return 1;
  }

  std::printf("scan, counting and timing every call: %.2f s\n", firstScan);
  std::printf("scan problems found: %d\n", outcome.total);
  for (int category = 1; category <= kCategoryCount; ++category)
    std::printf("scan problems in category %d: %d\n", category, state.ProblemCount[category - 1]);
  std::printf("scan files indexed: %zu\n", state.Index.size());
  std::printf("scan registry calls: %zu\n", counting.Total());
  for (std::size_t kind = 0; kind < kCountedRegCalls; ++kind)
    std::printf("scan registry calls, %s: %zu\n", RegCallName(static_cast<RegCall>(kind)),
                counting.Count(static_cast<RegCall>(kind)));
  const OpenFigures opens = CountOpens(counting.Calls());
  std::printf("scan opens: %zu\n", opens.opens);
  std::printf("scan distinct keys opened: %zu\n", opens.distinct);
  std::printf("scan opens of a key opened before: %zu\n", opens.opens - opens.distinct);
  std::printf("scan failed opens: %zu\n", opens.failed);
  std::printf("scan distinct keys that failed to open: %zu\n", opens.distinctFailed);
  std::printf("scan file tests (exists) outside the walk: %zu\n", files.tests);
  std::printf("scan time in file tests: %.2f s\n", files.seconds);
  std::printf("scan time in file tests of files found: %.2f s\n", files.foundSeconds);
  std::printf("scan time in file tests of files missing: %.2f s\n", files.missingSeconds);
  ReportIndexAnswers(files.fileTests, state.Index, walked);
  std::printf("scan time in the registry adapter: %.2f s\n", timed.seconds);
  std::printf("scan time in neither: %.2f s\n", firstScan - timed.seconds - files.seconds);
  std::printf("scan message pumps: %zu\n", progress.pumps);
  std::printf("scan longest gap between pumps: %.1f ms\n", progress.longestGap * 1000);
  std::printf("scan longest gap in step: %s\n",
              progress.longestGapStep == 0 ? "folder walk"
              : progress.longestGapStep - 1 < std::size(kStepNames)
                  ? kStepNames[progress.longestGapStep - 1]
                  : "?");
  ReportOpenShapes(counting.Calls());

  const auto& marks = progress.marks;
  if (!marks.empty()) {
    std::printf("scan step folder walk: %.2f s\n",
                std::chrono::duration<double>(marks[0].at - scanStart).count());
  }
  for (std::size_t i = 1; i < marks.size(); ++i) {
    const char* name = i - 1 < std::size(kStepNames) ? kStepNames[i - 1] : "?";
    std::printf("scan step %s: %.2f s, %zu registry calls, %.2f s in file tests\n", name,
                std::chrono::duration<double>(marks[i].at - marks[i - 1].at).count(),
                marks[i].calls - marks[i - 1].calls,
                i < files.stepSeconds.size() ? files.stepSeconds[i] : 0.0);
  }

  // The machine is shared and its speed drifts: five rounds, each running the
  // scan as the program does (plain adapters, nothing counted or timed) and
  // every floor back to back. The best of each is compared, and each round's
  // own ratios are shown.
  const std::vector<RegCallRecord> recorded = counting.Calls();
  std::size_t writesSkipped = 0;
  const std::vector<RawCall> raw = ToRaw(recorded);
  const std::vector<KeyReads> least = LeastReads(recorded);
  LoopResult replay, fewest;
  replay.seconds = fewest.seconds = 1e9;
  double adapter = 1e9;
  double bestScan = 1e9;
  Win32FileSystem plainFiles;
  AppContext plain(win32, plainFiles, system);
  plain.folders = context.folders;
  for (int round = 0; round < 5; ++round) {
    ScanState again;
    QuietProgress quiet(counting);
    const auto start = Clock::now();
    const ScanOutcome ended = RunScan(plain, again, quiet);
    const double roundScan = Seconds(start);
    if (ended.total != outcome.total) {
      std::printf("scan_bench: round %d found %d problems, not %d\n", round + 1, ended.total,
                  outcome.total);
      return 1;
    }
    bestScan = std::min(bestScan, roundScan);
    adapter = std::min(adapter, ReplayThroughAdapter(recorded));
    const LoopResult a = Replay(raw, writesSkipped);
    if (a.seconds < replay.seconds) replay = a;
    const LoopResult b = LeastLoop(least);
    if (b.seconds < fewest.seconds) fewest = b;
    const double c = RawWalk(walked, walkFiles, walkCalls);
    floorC = std::min(floorC, c);
    std::printf(
        "round %d: scan %.2f s (longest gap between pumps %.1f ms), (a) %.2f s, (b) %.2f s, "
        "(c) %.2f s, scan / (1.1 x (a) + (c)) %.3f, scan / (1.5 x (b) + (c)) %.3f\n",
        round + 1, roundScan, quiet.longestGap * 1000, a.seconds, b.seconds, c,
        roundScan / (1.1 * a.seconds + c), roundScan / (1.5 * b.seconds + c));
  }
  const double scan = bestScan;
  std::printf("scan, best of five: %.2f s\n", scan);

  std::printf("(a) replayed calls, best of five: %.2f s\n", replay.seconds);
  std::printf("(a) advapi32 calls: %zu\n", replay.apiCalls);
  std::printf("(a) opens and queries that succeeded: %zu\n", replay.found);
  if (writesSkipped) std::printf("(a) writes not replayed: %zu\n", writesSkipped);
  std::printf("(a') the same calls through our registry adapter, best of five: %.2f s\n", adapter);
  std::printf("(b) least calls, best of five: %.2f s\n", fewest.seconds);
  std::printf("(b) distinct keys read: %zu\n", least.size());
  std::printf("(b) advapi32 calls: %zu\n", fewest.apiCalls);
  std::printf("(c) raw folder walk, best of six: %.2f s\n", floorC);
  std::printf("(c) files: %zu\n", walkFiles);
  std::printf("(c) find calls: %zu\n", walkCalls);

  const double targetA = 1.1 * replay.seconds + floorC;
  const double targetB = 1.5 * fewest.seconds + floorC;
  std::printf("target 1.1 x (a) + (c): %.2f s\n", targetA);
  std::printf("scan / (1.1 x (a) + (c)): %.3f\n", scan / targetA);
  std::printf("target 1.5 x (b) + (c): %.2f s\n", targetB);
  std::printf("scan / (1.5 x (b) + (c)): %.3f\n", scan / targetB);
  std::printf("scan / ((a) + (c)): %.3f\n", scan / (replay.seconds + floorC));
  std::printf("scan / ((b) + (c)): %.3f\n", scan / (fewest.seconds + floorC));
  return 0;
}
