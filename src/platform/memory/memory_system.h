// In-memory System: every value is a public field a test can set.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/system.h"

namespace korvane {

// The simple upper-case mapping shared by the memory adapters (ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic); ß and characters without a single-character
// upper case map to themselves.
char32_t MemoryUpperChar(char32_t c);
// The name as the platform compares it: the UTF-16 units of its upper case. Equal
// keys name the same entry; their ordinal order is the order entries are listed in.
std::u16string MemoryNameKey(std::string_view name);

class MemorySystem final : public System {
 public:
  std::string currentDirectory = "C:\\Korvane";
  std::string windowsDirectory = "C:\\Windows";
  std::string systemDirectory = "C:\\Windows\\system32";
  // Environment variables by upper-case name.
  std::map<std::string, std::string> environment;

  bool ntPlatform = true;
  std::int32_t osMajorVersion = 6;
  bool versionQueryFails = false;
  std::string moduleFileName = "C:\\Korvane\\Korvane.exe";
  std::string userProfileDirectory;  // "" as when the known-folder query fails
  DateTime localTime{2026, 12, 8, 9, 30, 15};
  std::string userName = "Tester";
  std::string userSid = "S-1-5-21-1004336348-1177238915-682003330-1001";
  bool elevated = false;
  // Names of the mutexes that exist (held by this or another process). Mutex
  // names are case-sensitive, as on the platform.
  std::set<std::string> mutexes;

  // The signatures this platform takes as valid: (public point, digest, r and s).
  // It has no cryptography of its own; tests name what the maker signed.
  std::set<std::tuple<std::string, std::string, std::string>> validSignatures;

  // Memory: the figures the query reports. A block is charged against the
  // commit limit (none is had once commitAvailable is short of it) and takes
  // physical memory from `available`; releasing gives both back. blockLimit
  // refuses blocks beyond a count (-1: no such cap), as a full address space
  // would. Blocks are tokens, not memory.
  MemoryFigures memory{512ull << 20, 200ull << 20, 1024ull << 20, 600ull << 20};
  bool memoryQueryFails = false;
  long blockLimit = -1;
  long blocksHeld = 0;
  long blocksObtained = 0;  // over the object's life
  // The lowest available physical memory and commit any block left behind.
  std::uint64_t lowestAvailable = ~0ull;
  std::uint64_t lowestCommitAvailable = ~0ull;
  // Top-level windows by title; a started program opens its window (by the
  // program's path) and AskTopLevelWindowToClose removes it unless it is stuck.
  std::set<std::string> windows;
  std::map<std::string, std::string> windowOfProgram;  // upper-case path -> title
  std::set<std::string> stuckWindows;
  std::vector<std::string> started;  // paths, in order
  // Registered tasks: name -> XML. With a reason in taskError every scheduler
  // call fails with it and changes nothing.
  std::map<std::string, std::string> tasks;
  std::string taskError;

  // A fake loadable module: its exported entries by name. Registered under the
  // path (or bare name) LoadModule will be asked for, compared without case.
  void RegisterModule(std::string_view path, std::map<std::string, void*> exports);
  int LoadedModuleCount() const { return loadedCount_; }

  std::string CurrentDirectory() override { return currentDirectory; }
  std::string WindowsDirectory() override { return windowsDirectory; }
  std::string SystemDirectory() override { return systemDirectory; }
  std::string ExpandEnvironment(std::string_view text) override;
  // Simple Unicode upper-case mapping (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
  std::string UpperLocale(std::string_view text) override;
  // Windows-1252.
  std::string AnsiToUtf8(std::string_view bytes) override;
  LibraryHandle LoadModule(std::string_view path) override;
  void* ModuleProc(LibraryHandle library, const char* name) override;
  void UnloadModule(LibraryHandle library) override;
  bool IsNtPlatform() override { return ntPlatform; }
  bool QueryOsVersion(std::int32_t& major) override;
  std::string ModuleFileName() override { return moduleFileName; }
  std::string UserProfileDirectory() override { return userProfileDirectory; }
  DateTime LocalTime() override { return localTime; }
  std::string UserName() override { return userName; }
  std::string UserSid() override { return userSid; }
  bool IsElevated() override { return elevated; }
  bool MutexExists(std::string_view name) override;
  MutexCreation CreateNamedMutex(std::string_view name) override;
  bool VerifyEcdsaP256(std::string_view point, std::string_view digest,
                       std::string_view signature) override {
    return validSignatures.count(
               {std::string(point), std::string(digest), std::string(signature)}) != 0;
  }
  bool QueryMemory(MemoryFigures& figures) override;
  void* ObtainMemoryBlock(std::size_t bytes) override;
  void ReleaseMemoryBlock(void* block) override;
  bool TopLevelWindowExists(std::string_view title) override;
  bool AskTopLevelWindowToClose(std::string_view title) override;
  bool StartProgram(std::string_view path, std::string_view folder) override;
  bool RegisterTask(std::string_view name, std::string_view xml, std::string& error) override;
  bool DeleteTask(std::string_view name, std::string& error) override;

 private:
  struct Module {
    std::map<std::string, void*> exports;
    int loads = 0;
  };
  std::map<std::string, Module> modules_;  // by upper-case path
  int loadedCount_ = 0;
  std::map<void*, std::size_t> blockSizes_;
};

}  // namespace korvane
