// The platform the shared tests run on: the memory adapters natively, the real
// Win32 adapters under Wine. Tests written against this run on both and must agree.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/registry_backend.h"
#include "platform/system.h"

namespace korvane::test {

class TestPlatform {
 public:
  virtual ~TestPlatform() = default;
  virtual RegistryBackend& Registry() = 0;
  virtual FileSystem& Files() = 0;
  virtual System& Sys() = 0;
  // A fresh, empty key below HKEY_CURRENT_USER (no leading backslash); removed at the end.
  virtual const std::string& ScratchKey() const = 0;
  // A fresh, empty folder with a trailing backslash; removed at the end.
  virtual const std::string& ScratchDir() const = 0;
  // True for the memory adapters.
  virtual bool IsMemory() const = 0;
  // Makes a key refuse full access (read-only for the user). False where the
  // platform cannot do it (Wine running as root never refuses).
  virtual bool ProtectKey(RegRoot root, const std::string& path) = 0;
  // The path the system gives for the running program from now on (the
  // Program folder is its folder).
  virtual void SetModuleFileName(const std::string& path) = 0;
  // Changes the process's current directory.
  virtual bool ChangeDirectory(const std::string& path) = 0;
};

// A new platform with its own scratch key and folder.
std::unique_ptr<TestPlatform> MakeTestPlatform();

}  // namespace korvane::test
