// Port: runs the system registry editor on a command line and waits for it to end.
#pragma once

#include <string_view>

namespace korvane {

class RegeditLauncher {
 public:
  virtual ~RegeditLauncher() = default;
  // Starts `program` (a full path) with `commandLine` exactly as given, hidden,
  // and waits without a time limit. False when the process could not be started;
  // the editor's own exit says nothing about what it imported.
  virtual bool RunAndWait(std::string_view program, std::string_view commandLine) = 0;
};

}  // namespace korvane
