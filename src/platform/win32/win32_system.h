// Process-level services of the real platform.
#pragma once

#include "platform/system.h"

namespace korvane {

class Win32System final : public System {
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
};

}  // namespace korvane
