// Loader of the classification library "StopAPI4.dll" and its engine interface.
#pragma once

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

// One loaded library and the engine it handed out; the reference is released
// and the library freed on Unload or destruction.
class StopApi {
 public:
  StopApi() = default;
  StopApi(const StopApi&) = delete;
  StopApi& operator=(const StopApi&) = delete;
  ~StopApi() { Unload(); }

  // Loads folder + "\StopAPI4.dll", or the bare name (system search order) when
  // folder is empty. Any earlier load is released first.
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
