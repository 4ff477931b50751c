// The process-wide values of one run, built by the composition root (or by a
// test) and handed down by reference.
#pragma once

#include <cstdint>
#include <memory>

#include "core/folders.h"
#include "core/language.h"
#include "core/registry.h"
#include "core/stop_api.h"
#include "platform/file_system.h"
#include "platform/registry_backend.h"
#include "platform/system.h"

namespace korvane {

struct AppContext {
  AppContext(RegistryBackend& registryBackend, FileSystem& fileSystem, System& sys)
      : files(fileSystem), system(sys), registry(registryBackend) {}
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  FileSystem& files;
  System& system;
  RegistryAccess registry;

  ProgramFolders folders;
  std::int32_t osMajorVersion = 0;  // 0 when unknown
  std::int32_t languageId = 1;
  std::unique_ptr<LanguageFile> language;
  StopApi stopApi;
};

}  // namespace korvane
