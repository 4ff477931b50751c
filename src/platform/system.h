// Port: process-level services of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// An opaque loaded-library handle; null when nothing is loaded.
using LibraryHandle = void*;

// A moment of the wall clock in the user's time zone.
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Memory as the 64-bit query reports it, in bytes: physical memory, and the
// commit limit (physical memory plus page files) with what is left of it.
struct MemoryFigures {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
  std::uint64_t commitTotal = 0;
  std::uint64_t commitAvailable = 0;
};

// What creating a named mutex found.
enum class MutexCreation {
  Created,        // the name is new and now held
  AlreadyExists,  // someone else made it first (held too, when it could be opened)
  Failed,         // a bad name, or no mutex could be made
};

class System {
 public:
  virtual ~System() = default;

  // Folders as the platform reports them, without a trailing backslash added.
  virtual std::string CurrentDirectory() = 0;
  virtual std::string WindowsDirectory() = 0;
  virtual std::string SystemDirectory() = 0;

  // Expands %NAME% references through the process environment; unknown names stay.
  virtual std::string ExpandEnvironment(std::string_view text) = 0;
  // Upper case by the user's locale (not only a-z).
  virtual std::string UpperLocale(std::string_view text) = 0;
  // Converts text in the system's ANSI code page to UTF-8.
  virtual std::string AnsiToUtf8(std::string_view bytes) = 0;

  virtual LibraryHandle LoadModule(std::string_view path) = 0;
  virtual void* ModuleProc(LibraryHandle library, const char* name) = 0;
  virtual void UnloadModule(LibraryHandle library) = 0;

  // Start-up services. Each has the "unknown" answer as its default so a test's
  // small fake of this port need not spell them out; both adapters override them.

  // Whether the running system is of the NT family (a 64-bit program only runs there).
  virtual bool IsNtPlatform() { return true; }
  // The system's major version; false (and `major` untouched) when the query fails.
  virtual bool QueryOsVersion(std::int32_t& /*major*/) { return false; }
  // Full path of the running program's executable file; "" when unknown.
  virtual std::string ModuleFileName() { return {}; }
  // The user's profile folder as the platform's known-folder query gives it;
  // "" when it cannot tell.
  virtual std::string UserProfileDirectory() { return {}; }
  // The calling user's log-on name; "" when the system does not tell.
  virtual std::string UserName() { return {}; }
  // The calling user's security identifier ("S-1-5-21-..."): unlike the name,
  // it tells two accounts apart on any machine. "" when the system does not tell.
  virtual std::string UserSid() { return {}; }
  // Whether this process runs with the full rights of an administrator
  // (elevated); false when it cannot tell.
  virtual bool IsElevated() { return false; }
  // Local time: users pick undo files by the time in their names.
  virtual DateTime LocalTime() { return {}; }

  // Whether a mutex of that name exists: it opens with full access, or it is
  // there but its rights shut us out (made by an elevated process). An opened
  // handle stays open for the life of this object.
  virtual bool MutexExists(std::string_view /*name*/) { return false; }
  // Creates (or opens) the named mutex, not owned; its handle stays open for the
  // life of this object, so the name is held until the process ends. One whose
  // rights shut us out counts as AlreadyExists.
  virtual MutexCreation CreateNamedMutex(std::string_view /*name*/) {
    return MutexCreation::Failed;
  }

  // Whether `signature` (r then s, 32 bytes each) is an ECDSA P-256 signature
  // of the SHA-256 `digest` by the public key `point` (0x04, X, Y), checked by
  // the platform's cryptography; false when it is not or cannot be told.
  virtual bool VerifyEcdsaP256(std::string_view /*point*/, std::string_view /*digest*/,
                               std::string_view /*signature*/) {
    return false;
  }

  // Physical memory and commit; false (and `figures` untouched) when the query fails.
  virtual bool QueryMemory(MemoryFigures& /*figures*/) { return false; }
  // A block of new committed memory, read-write and not cached, every byte of
  // it written with zero so the system must back it with physical memory; null
  // when the block cannot be had (nothing is then written).
  virtual void* ObtainMemoryBlock(std::size_t /*bytes*/) { return nullptr; }
  virtual void ReleaseMemoryBlock(void* /*block*/) {}

  // Top-level windows by title alone (no class name).
  virtual bool TopLevelWindowExists(std::string_view /*title*/) { return false; }
  // Asks the window to close and returns at once (the caller waits, pumping
  // its own messages); false when there was no such window or it refused the
  // request.
  virtual bool AskTopLevelWindowToClose(std::string_view /*title*/) { return false; }
  // Starts a program with `folder` as its working folder, without waiting.
  virtual bool StartProgram(std::string_view /*path*/, std::string_view /*folder*/) { return false; }

  // The task scheduler. RegisterTask creates or replaces the task of that name
  // in the root folder from its XML definition, to run as the calling user when
  // logged on; DeleteTask removes it and is true when it is gone (also when there
  // was none). Both fill `error` with the scheduler's reason when they fail.
  virtual bool RegisterTask(std::string_view /*name*/, std::string_view /*xml*/, std::string& error) {
    error = "The task scheduler is not available.";
    return false;
  }
  virtual bool DeleteTask(std::string_view /*name*/, std::string& error) {
    error = "The task scheduler is not available.";
    return false;
  }
};

}  // namespace korvane
