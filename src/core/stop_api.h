// Loader of the classification library "StopAPI4.dll" and its engine interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system.h"

namespace korvane {

#if defined(_WIN32) && !defined(_WIN64)
#define KORVANE_STDCALL __stdcall
#else
#define KORVANE_STDCALL
#endif

inline constexpr const char* kStopApiFileName = "StopAPI4.dll";
inline constexpr const char* kStopApiEntry = "GetStopAPI";

// The first three slots of every interface the library hands out.
struct StopApiObject {
  struct Slots {
    long(KORVANE_STDCALL* queryInterface)(StopApiObject* self, const void* iid, void** out);
    unsigned long(KORVANE_STDCALL* addRef)(StopApiObject* self);
    unsigned long(KORVANE_STDCALL* release)(StopApiObject* self);
  };
  const Slots* slots;
};

using GetStopApiFunction = void(KORVANE_STDCALL*)(StopApiObject** engine);

// The positions the program calls, counted from the start of each interface.
// Texts cross the interface as zero-terminated UTF-8.
namespace stopapi {
// The engine.
inline constexpr int kGetSubObject = 8;   // (int32 selector) -> sub-object, owned by the engine
inline constexpr int kLoadSetFile = 11;   // (const char* file name)
inline constexpr int kScanFile = 13;      // (const char* full path, callback)
inline constexpr int kReportFinding = 14; // (finding, callback)
// The sub-objects' start-up calls, no arguments: selector 1 position 7, then
// selector 0 position 9, then another selector 0 position 11.
inline constexpr int kSubObjectStart1 = 7;
inline constexpr int kSubObjectStart2 = 9;
inline constexpr int kSubObjectStart3 = 11;
// A finding handed to the callback.
inline constexpr int kFindingKind = 9;    // () -> int32
inline constexpr int kFindingName = 10;   // () -> const char*
// The callback the program implements: ten positions.
inline constexpr int kCallbackSlots = 10;
inline constexpr int kOnFinding = 8;      // (finding)
inline constexpr int kOnFindingSeen = 9;  // (finding)
// {0B37809A-082B-40BB-A2E0-64F981247369}, in the platform's GUID layout.
inline constexpr unsigned char kCallbackIid[16] = {0x9A, 0x80, 0x37, 0x0B, 0x2B, 0x08, 0xBB, 0x40,
                                                   0xA2, 0xE0, 0x64, 0xF9, 0x81, 0x24, 0x73, 0x69};

using GetSubObjectFn = StopApiObject*(KORVANE_STDCALL*)(StopApiObject* self, std::int32_t selector);
using LoadSetFileFn = void(KORVANE_STDCALL*)(StopApiObject* self, const char* fileName);
using ScanFileFn = void(KORVANE_STDCALL*)(StopApiObject* self, const char* path,
                                         StopApiObject* callback);
using ReportFindingFn = void(KORVANE_STDCALL*)(StopApiObject* self, StopApiObject* finding,
                                              StopApiObject* callback);
using NoArgumentFn = void(KORVANE_STDCALL*)(StopApiObject* self);
using FindingKindFn = std::int32_t(KORVANE_STDCALL*)(StopApiObject* self);
using FindingNameFn = const char*(KORVANE_STDCALL*)(StopApiObject* self);
using ObjectArgumentFn = long(KORVANE_STDCALL*)(StopApiObject* self, void* argument);

// The function at `position` of an object's interface.
template <typename Fn>
Fn Slot(const StopApiObject* object, int position) {
  return reinterpret_cast<Fn>(reinterpret_cast<void* const*>(object->slots)[position]);
}

// Kinds of finding: what the verdicts mean is ours; the program maps them.
inline constexpr std::int32_t kKindKnownBad = 1;  // digest on a block list
inline constexpr std::int32_t kKindVerdict = 4;   // name: a rule that knows it, "#..." suspicious, "" unknown
}  // namespace stopapi

// One loaded library and the engine it handed out; the reference is released
// and the library freed on Unload or destruction.
class StopApi {
 public:
  StopApi() = default;
  StopApi(const StopApi&) = delete;
  StopApi& operator=(const StopApi&) = delete;
  ~StopApi() { Unload(); }

  // Loads folder + "\StopAPI4.dll" by its full path; a folder that is empty or
  // not a full path loads nothing. Any earlier load is released first.
  LibraryHandle Load(System& system, std::string_view folder);
  bool IsLoaded() const { return library_ != nullptr; }
  StopApiObject* Engine() const { return engine_; }
  void Unload();

 private:
  System* system_ = nullptr;
  LibraryHandle library_ = nullptr;
  StopApiObject* engine_ = nullptr;
};

struct AppContext;
LibraryHandle LoadStopApi(AppContext& context, std::string_view folder);
bool IsStopApiLoaded(const AppContext& context);
void UnloadStopApi(AppContext& context);

}  // namespace korvane
