// Port: process-level services of the platform.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// An opaque loaded-library handle; null when nothing is loaded.
using LibraryHandle = void*;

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
};

}  // namespace korvane
