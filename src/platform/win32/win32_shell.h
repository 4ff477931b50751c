// The shell of the real platform: ShellExecuteW with the "open" verb, the
// version resource through version.dll, and signers through wintrust.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/shell.h"

namespace korvane {

class Win32Shell final : public Shell {
 public:
  // Asked at each open for the window that owns what the shell shows (its error
  // boxes, the started program's first window): the one the user works in then.
  using OwnerQuery = std::function<HWND()>;

  explicit Win32Shell(OwnerQuery owner = {}) : owner_(std::move(owner)) {}

  bool Open(std::string_view target) override;
  bool OpenHelp(std::string_view file, std::string_view topic) override;
  bool ShortcutTarget(std::string_view path, std::string& target) override;
  std::map<std::string, std::string> VersionStrings(std::string_view path) override;
  std::string VerifiedSigner(std::string_view path) override;

 private:
  OwnerQuery owner_;
};

}  // namespace korvane
