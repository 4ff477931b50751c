// Process-level services of the real platform.
#pragma once

#include <vector>

#include "platform/system.h"
#include "platform/win32/handles.h"

namespace korvane {

// Not final: a test build reports less memory through a subclass.
class Win32System : public System {
 public:
  std::string CurrentDirectory() override;
  std::string WindowsDirectory() override;
  std::string SystemDirectory() override;
  std::string ExpandEnvironment(std::string_view text) override;
  std::string UpperLocale(std::string_view text) override;
  std::string AnsiToUtf8(std::string_view bytes) override;
  LibraryHandle LoadModule(std::string_view path) override;
  void* ModuleProc(LibraryHandle library, const char* name) override;
  void UnloadModule(LibraryHandle library) override;
  bool IsNtPlatform() override;
  bool QueryOsVersion(std::int32_t& major) override;
  std::string ModuleFileName() override;
  std::string UserProfileDirectory() override;
  std::string UserName() override;
  std::string UserSid() override;
  bool IsElevated() override;
  DateTime LocalTime() override;
  bool MutexExists(std::string_view name) override;
  MutexCreation CreateNamedMutex(std::string_view name) override;
  bool VerifyEcdsaP256(std::string_view point, std::string_view digest,
                       std::string_view signature) override;
  bool QueryMemory(MemoryFigures& figures) override;
  void* ObtainMemoryBlock(std::size_t bytes) override;
  void ReleaseMemoryBlock(void* block) override;
  bool TopLevelWindowExists(std::string_view title) override;
  bool AskTopLevelWindowToClose(std::string_view title) override;
  bool StartProgram(std::string_view path, std::string_view folder) override;
  // Task Scheduler 2.0 through COM, in an apartment of the calling thread.
  bool RegisterTask(std::string_view name, std::string_view xml, std::string& error) override;
  bool DeleteTask(std::string_view name, std::string& error) override;

 private:
  // Opened and created mutexes; the adapter lives as long as the process.
  std::vector<UniqueHandle> mutexes_;
};

// Called first thing by each program: the system's safe library search.
void UseSafeLibrarySearch();

}  // namespace korvane
