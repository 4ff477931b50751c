// The shell of the real platform: ShellExecuteW with the "open" verb.
#pragma once

#include <windows.h>

#include "platform/shell.h"

namespace korvane {

class Win32Shell final : public Shell {
 public:
  explicit Win32Shell(HWND owner = nullptr) : owner_(owner) {}

  // The window that owns what the shell shows (its error boxes, the started
  // program's first window); null for none.
  void SetOwner(HWND owner) { owner_ = owner; }

  bool Open(std::string_view target) override;

 private:
  HWND owner_;
};

}  // namespace korvane
