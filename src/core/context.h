// The process-wide values of one run, built by the composition root (or by a
// test) and handed down by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/language.h"
#include "core/registry.h"
#include "core/stop_api.h"
#include "platform/file_system.h"
#include "platform/registry_backend.h"
#include "platform/system.h"

namespace korvane {

// The run's counters shown by the results window; zeroed when the welcome page
// is created and shown.
struct WizardResults {
  std::int32_t FixedItems = 0;
  std::int32_t CleanedFiles = 0;
  std::int64_t CleanedBytes = 0;  // 64-bit: a cache can hold more than 2 GiB
  std::int32_t MemoryReleasedPercent = 0;
};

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
  std::string languageFileName = "English.ini";
  std::unique_ptr<LanguageFile> language;
  StopApi stopApi;

  // Read from the Settings key at start; later writes take effect next run.
  bool showFeedBackWindow = true;
  bool showTrenvikWindow = true;
  bool showSubscribeWindow = true;
  std::vector<std::string> updateWorkList;

  WizardResults results;
  bool skipRequested = false;  // the user ended the wizard early
};

}  // namespace korvane
