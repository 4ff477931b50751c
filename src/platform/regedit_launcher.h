// Port: runs the system registry editor on a command line and waits for it to end.
#pragma once

#include <functional>
#include <string_view>

namespace korvane {

class RegeditLauncher {
 public:
  virtual ~RegeditLauncher() = default;
  // Starts `program` (a full path) with `commandLine` exactly as given, hidden,
  // and waits without a time limit, calling `whileWaiting` at least every 50 ms
  // so a window stays alive. False when the process could not be started; the
  // editor's own exit says nothing about what it imported.
  virtual bool RunAndWait(std::string_view program, std::string_view commandLine,
                          const std::function<void()>& whileWaiting) = 0;
  bool RunAndWait(std::string_view program, std::string_view commandLine) {
    return RunAndWait(program, commandLine, [] {});
  }
};

}  // namespace korvane
