// Starts the registry editor with CreateProcessW and waits for it.
#pragma once

#include "platform/regedit_launcher.h"

namespace korvane {

class Win32RegeditLauncher final : public RegeditLauncher {
 public:
  using RegeditLauncher::RunAndWait;
  bool RunAndWait(std::string_view program, std::string_view commandLine,
                  const std::function<void()>& whileWaiting) override;
};

}  // namespace korvane
