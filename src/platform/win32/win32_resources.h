// The program's embedded resources: RCDATA entries of a loaded module.
#pragma once

#include <windows.h>

#include "platform/resources.h"

namespace korvane {

class Win32Resources final : public Resources {
 public:
  // nullptr: the executable of the running process.
  explicit Win32Resources(HMODULE module = nullptr) : module_(module) {}

  // Names compare without case, as the resource compiler stores them upper-cased.
  bool Load(std::string_view name, std::string& bytes) override;

 private:
  HMODULE module_;
};

}  // namespace korvane
