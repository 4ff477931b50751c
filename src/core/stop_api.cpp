#include "core/stop_api.h"

#include <string>

#include "core/context.h"
#include "core/paths.h"

namespace korvane {

LibraryHandle StopApi::Load(System& system, std::string_view folder) {
  Unload();
  // By full path only: a bare name or a relative folder would let the search
  // order (the current folder among others) pick whatever lies there.
  if (!IsAbsolute(folder)) return nullptr;
  std::string path(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += kStopApiFileName;
  system_ = &system;
  library_ = system.LoadModule(path);
  if (!library_) return nullptr;
  auto entry = reinterpret_cast<GetStopApiFunction>(system.ModuleProc(library_, kStopApiEntry));
  if (entry) {
    StopApiObject* engine = nullptr;
    entry(&engine);
    // The library hands the reference over; a malformed object is not kept.
    if (engine && engine->slots && engine->slots->release) engine_ = engine;
  }
  return library_;
}

void StopApi::Unload() {
  if (engine_) {
    engine_->slots->release(engine_);
    engine_ = nullptr;
  }
  if (library_) {
    system_->UnloadModule(library_);
    library_ = nullptr;
  }
}

LibraryHandle LoadStopApi(AppContext& context, std::string_view folder) {
  return context.stopApi.Load(context.system, folder);
}

bool IsStopApiLoaded(const AppContext& context) { return context.stopApi.IsLoaded(); }

void UnloadStopApi(AppContext& context) { context.stopApi.Unload(); }

}  // namespace korvane
