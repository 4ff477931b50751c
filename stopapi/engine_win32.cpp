// StopAPI4.dll: the engine the startup manager loads through "GetStopAPI",
// laid out at the positions core/stop_api.h names.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "core/stop_api.h"
#include "platform/win32/authenticode.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "stopapi/file_facts_win32.h"
#include "stopapi/interface.h"
#include "stopapi/rules.h"

namespace korvane::stopapi {
namespace {

using AnySlot = void (*)();
template <typename Fn>
AnySlot AsSlot(Fn fn) {
  return reinterpret_cast<AnySlot>(fn);
}

// Bigger data files are not ours: refuse them rather than fill the memory.
constexpr std::size_t kDataFileLimit = 64u << 20;

constexpr unsigned char kUnknownIid[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

bool IsUnknownIid(const void* iid) {
  return iid != nullptr && std::memcmp(iid, kUnknownIid, sizeof kUnknownIid) == 0;
}

class Engine;

// Every object the library hands out: the slot table first, as the caller
// expects, then the engine that answers.
struct Face {
  const AnySlot* slots;
  Engine* engine;
};

// A verdict, alive for the OnFinding call it is handed to.
struct Finding {
  const AnySlot* slots;
  std::int32_t kind;
  std::string name;
};

struct LoadFigures {
  std::int32_t loadedFiles = 0;
  std::int32_t missingFiles = 0;
  std::int32_t skippedSetLines = 0;
  std::int32_t malformedLines = 0;
};

class Engine {
 public:
  Engine();
  StopApiObject* Interface(Face& face) { return reinterpret_cast<StopApiObject*>(&face); }
  StopApiObject* Main() { return Interface(main_); }

  unsigned long AddRef() { return static_cast<unsigned long>(++references_); }
  unsigned long Release() {
    const long left = --references_;
    if (left == 0) delete this;
    return static_cast<unsigned long>(left);
  }

  StopApiObject* SubObject(std::int32_t selector) {
    switch (selector) {
      case kSelectorCache: return Interface(cache_);
      case kSelectorData: return Interface(data_);
      case kSelectorStatistics: return Interface(statistics_);
      default: return Interface(idle_);
    }
  }

  void LoadSetFile(const char* name);
  void ScanFile(const char* path, StopApiObject* callback);
  void ReportFinding(StopApiObject* finding);
  void ResolveFolders();
  void ClearCache() { cache.Clear(); }
  void ResetCounters() {
    filesRead = scans = reported = 0;
    lastReportedKind = 0;
    lastReportedName.clear();
  }

  LoadFigures load;
  FactsCache cache;
  std::int32_t filesRead = 0;
  std::int32_t scans = 0;
  std::int32_t reported = 0;
  std::int32_t lastReportedKind = 0;
  std::string lastReportedName;

 private:
  Verdict Judge(const char* path);

  std::atomic<long> references_{1};
  RuleSet rules_;
  Places places_;
  bool foldersResolved_ = false;
  Sha256 sha256_;
  Face main_;
  Face cache_;
  Face data_;
  Face statistics_;
  Face idle_;
};

Engine* Owner(void* self) { return static_cast<Face*>(self)->engine; }

// The reference counting every face shares with the engine.
long KORVANE_STDCALL QueryInterface(void* self, const void* iid, void** out) {
  if (out == nullptr) return static_cast<long>(E_POINTER);
  *out = nullptr;
  if (!IsUnknownIid(iid)) return static_cast<long>(E_NOINTERFACE);
  Owner(self)->AddRef();
  *out = self;
  return S_OK;
}
unsigned long KORVANE_STDCALL AddRef(void* self) { return Owner(self)->AddRef(); }
unsigned long KORVANE_STDCALL Release(void* self) { return Owner(self)->Release(); }

// Positions the program does not call.
long KORVANE_STDCALL Idle(void*) { return 0; }

StopApiObject* KORVANE_STDCALL GetSubObject(void* self, std::int32_t selector) {
  return Owner(self)->SubObject(selector);
}
void KORVANE_STDCALL LoadSetFile(void* self, const char* name) {
  try {
    Owner(self)->LoadSetFile(name);
  } catch (...) {
    // Out of memory while loading: the engine keeps what it had.
  }
}
void KORVANE_STDCALL ScanFile(void* self, const char* path, StopApiObject* callback) {
  Owner(self)->ScanFile(path, callback);
}
void KORVANE_STDCALL ReportFinding(void* self, StopApiObject* finding, StopApiObject*) {
  try {
    Owner(self)->ReportFinding(finding);
  } catch (...) {
  }
}

void KORVANE_STDCALL CacheClear(void* self) { Owner(self)->ClearCache(); }
void KORVANE_STDCALL CacheResetCounters(void* self) { Owner(self)->ResetCounters(); }
void KORVANE_STDCALL DataResolveFolders(void* self) {
  try {
    Owner(self)->ResolveFolders();
  } catch (...) {
  }
}

std::int32_t KORVANE_STDCALL StatLoadedFiles(void* self) { return Owner(self)->load.loadedFiles; }
std::int32_t KORVANE_STDCALL StatMissingFiles(void* self) { return Owner(self)->load.missingFiles; }
std::int32_t KORVANE_STDCALL StatSkippedSetLines(void* self) {
  return Owner(self)->load.skippedSetLines;
}
std::int32_t KORVANE_STDCALL StatMalformedLines(void* self) {
  return Owner(self)->load.malformedLines;
}
std::int32_t KORVANE_STDCALL StatFilesRead(void* self) { return Owner(self)->filesRead; }
std::int32_t KORVANE_STDCALL StatScans(void* self) { return Owner(self)->scans; }
std::int32_t KORVANE_STDCALL StatReported(void* self) { return Owner(self)->reported; }
std::int32_t KORVANE_STDCALL StatLastReportedKind(void* self) {
  return Owner(self)->lastReportedKind;
}
const char* KORVANE_STDCALL StatLastReportedName(void* self) {
  return Owner(self)->lastReportedName.c_str();
}
std::int32_t KORVANE_STDCALL StatCachedFiles(void* self) {
  return static_cast<std::int32_t>(Owner(self)->cache.Size());
}

// A finding lives on the stack of ScanFile: no reference counting.
long KORVANE_STDCALL FindingQueryInterface(void* self, const void* iid, void** out) {
  if (out == nullptr) return static_cast<long>(E_POINTER);
  *out = IsUnknownIid(iid) ? self : nullptr;
  return *out ? S_OK : static_cast<long>(E_NOINTERFACE);
}
unsigned long KORVANE_STDCALL FindingReference(void*) { return 1; }
std::int32_t KORVANE_STDCALL FindingKind(void* self) { return static_cast<Finding*>(self)->kind; }
const char* KORVANE_STDCALL FindingName(void* self) {
  return static_cast<Finding*>(self)->name.c_str();
}

const AnySlot kEngineSlots[] = {
    AsSlot(QueryInterface), AsSlot(AddRef),      AsSlot(Release),     AsSlot(Idle),
    AsSlot(Idle),           AsSlot(Idle),        AsSlot(Idle),        AsSlot(Idle),
    AsSlot(GetSubObject),   AsSlot(Idle),        AsSlot(Idle),        AsSlot(LoadSetFile),
    AsSlot(Idle),           AsSlot(ScanFile),    AsSlot(ReportFinding)};
static_assert(std::size(kEngineSlots) == stopapi::kReportFinding + 1);

const AnySlot kCacheSlots[] = {
    AsSlot(QueryInterface), AsSlot(AddRef), AsSlot(Release),    AsSlot(Idle),
    AsSlot(Idle),           AsSlot(Idle),   AsSlot(Idle),       AsSlot(Idle),
    AsSlot(Idle),           AsSlot(CacheClear), AsSlot(Idle),   AsSlot(CacheResetCounters)};
const AnySlot kDataSlots[] = {
    AsSlot(QueryInterface), AsSlot(AddRef), AsSlot(Release), AsSlot(Idle),
    AsSlot(Idle),           AsSlot(Idle),   AsSlot(Idle),    AsSlot(DataResolveFolders),
    AsSlot(Idle),           AsSlot(Idle),   AsSlot(Idle),    AsSlot(Idle)};
const AnySlot kStatisticsSlots[] = {
    AsSlot(QueryInterface),      AsSlot(AddRef),           AsSlot(Release),
    AsSlot(StatLoadedFiles),     AsSlot(StatMissingFiles), AsSlot(StatSkippedSetLines),
    AsSlot(StatMalformedLines),  AsSlot(StatFilesRead),    AsSlot(StatScans),
    AsSlot(StatReported),        AsSlot(StatLastReportedKind), AsSlot(StatLastReportedName),
    AsSlot(StatCachedFiles)};
const AnySlot kIdleSlots[] = {
    AsSlot(QueryInterface), AsSlot(AddRef), AsSlot(Release), AsSlot(Idle),
    AsSlot(Idle),           AsSlot(Idle),   AsSlot(Idle),    AsSlot(Idle),
    AsSlot(Idle),           AsSlot(Idle),   AsSlot(Idle),    AsSlot(Idle),
    AsSlot(Idle)};
static_assert(kSubObjectStart3 < static_cast<int>(std::size(kCacheSlots)));
static_assert(kStatCachedFiles < static_cast<int>(std::size(kStatisticsSlots)));

const AnySlot kFindingSlots[] = {
    AsSlot(FindingQueryInterface), AsSlot(FindingReference), AsSlot(FindingReference),
    AsSlot(Idle),                  AsSlot(Idle),             AsSlot(Idle),
    AsSlot(Idle),                  AsSlot(Idle),             AsSlot(Idle),
    AsSlot(FindingKind),           AsSlot(FindingName)};
static_assert(std::size(kFindingSlots) == stopapi::kFindingName + 1);

Engine::Engine()
    : main_{kEngineSlots, this},
      cache_{kCacheSlots, this},
      data_{kDataSlots, this},
      statistics_{kStatisticsSlots, this},
      idle_{kIdleSlots, this} {}

// The set file names the data files; everything is read from the Base folder
// beside this library. The new set replaces the old one whole.
void Engine::LoadSetFile(const char* name) {
  LoadFigures figures;
  RuleSet rules;
  const std::wstring base = LibraryFolder() + L"Base\\";
  std::wstring wideName;
  std::string text;
  if (name == nullptr || !IsBareFileName(name) || !ToWideArg(name, wideName) ||
      !ReadWholeFile(base + wideName, text, kDataFileLimit)) {
    figures.missingFiles = 1;
  } else {
    const SetFile set = ParseSetFile(text);
    figures.skippedSetLines = set.skippedLines;
    for (const std::string& file : set.files) {
      std::wstring wideFile;
      std::string data;
      if (!ToWideArg(file, wideFile) || !ReadWholeFile(base + wideFile, data, kDataFileLimit)) {
        ++figures.missingFiles;
        continue;
      }
      ++figures.loadedFiles;
      figures.malformedLines += DataKindOf(file) == DataKind::BlockList ? rules.AddBlockList(data)
                                                                         : rules.AddRules(data);
    }
  }
  rules_ = std::move(rules);
  load = figures;
  ResolveFolders();
}

void Engine::ResolveFolders() {
  Places places;
  places.fold = FoldInvariant;
  for (const std::string& variable : rules_.Variables())
    places.folders[variable] = ResolveFolder(variable);
  places_ = std::move(places);
  foldersResolved_ = true;
}

Verdict Engine::Judge(const char* path) {
  std::wstring wide;
  if (path == nullptr || !ToWideArg(path, wide) || wide.empty()) return {};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {};
  const FileStamp stamp{
      (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
          data.ftLastWriteTime.dwLowDateTime};
  if (!foldersResolved_) ResolveFolders();
  // Keyed by the path as given: the long form costs a walk of the folders,
  // needed only where a short (8.3) name, which always holds a "~", may hide it.
  const std::wstring full = FullPathOf(wide);
  const std::string key = NormalizePath(FromWide(full), FoldInvariant);
  const FileFacts* known = cache.Find(key, stamp);
  FileFacts facts;
  if (known)
    facts = *known;
  else
    facts.path = FromWide(full.find(L'~') == std::wstring::npos ? full : LongPathOf(full));
  // A file is read only when a loaded digest could match its size, and its
  // signature checked only where a publisher rule could take it; a set loaded
  // later may want what an earlier one did not.
  const bool wantDigest = !facts.digest && rules_.WantsDigest(stamp.size);
  const bool wantSignature = !facts.signatureChecked && rules_.WantsSignature(facts.path, places_);
  if (!known || wantDigest || wantSignature) {
    const std::wstring longPath = ToWide(facts.path);
    // Not kept: a file in use now may be readable at the next scan.
    UniqueHandle file(::CreateFileW(longPath.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return {};
    if (wantDigest) {
      facts.digest = sha256_.HashFile(file.Get());
      if (!facts.digest) return {};
      ++filesRead;
    }
    if (wantSignature) {
      if (const std::optional<SignerName> signer = VerifiedSignerOf(longPath))
        facts.signer = Signer{signer->commonName, signer->organization};
      facts.signatureChecked = true;
    }
    cache.Store(key, stamp, facts);
  }
  return rules_.Classify(facts, places_);
}

// Exactly one OnFinding per call, before returning, whatever went wrong.
void Engine::ScanFile(const char* path, StopApiObject* callback) {
  Finding finding{kFindingSlots, kKindVerdict, {}};
  try {
    ++scans;
    Verdict verdict = Judge(path);
    finding.kind = verdict.kind;
    finding.name = std::move(verdict.name);
  } catch (...) {
    finding.kind = kKindVerdict;
    finding.name.clear();
  }
  if (callback != nullptr && callback->slots != nullptr)
    Slot<ObjectArgumentFn>(callback, kOnFinding)(callback, &finding);
}

// The program hands back the findings it classes as a threat; the engine
// keeps a tally and the last one, read through the statistics object.
void Engine::ReportFinding(StopApiObject* finding) {
  if (finding == nullptr || finding->slots == nullptr) return;
  const std::int32_t kind = Slot<FindingKindFn>(finding, kFindingKind)(finding);
  const char* name = Slot<FindingNameFn>(finding, kFindingName)(finding);
  ++reported;
  lastReportedKind = kind;
  lastReportedName = name ? name : "";
}

}  // namespace
}  // namespace korvane::stopapi

// The one export: hands over a new engine holding one reference.
extern "C" __declspec(dllexport) void KORVANE_STDCALL GetStopAPI(korvane::StopApiObject** engine) {
  if (engine == nullptr) return;
  *engine = nullptr;
  auto* created = new (std::nothrow) korvane::stopapi::Engine();
  if (created) *engine = created->Main();
}
