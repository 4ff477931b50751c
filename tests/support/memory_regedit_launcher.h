// A registry editor in memory: imports the file named in a " /s "path"" command
// line into a memory registry, or, when told to, does nothing and "succeeds" as
// the real editor does when it silently refuses a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/regedit_launcher.h"
#include "platform/registry_backend.h"
#include "platform/system.h"

namespace korvane {

class MemoryRegeditLauncher final : public RegeditLauncher {
 public:
  MemoryRegeditLauncher(FileSystem& files, System& system, RegistryBackend& registry)
      : files_(files), system_(system), registry_(registry) {}

  struct Run {
    std::string program;
    std::string commandLine;
  };
  std::vector<Run> runs;
  bool importNothing = false;  // exit "successfully" without importing
  bool failToStart = false;    // the program cannot be started

  using RegeditLauncher::RunAndWait;
  bool RunAndWait(std::string_view program, std::string_view commandLine,
                  const std::function<void()>& whileWaiting) override;

  // The path between the first pair of double quotes, with "/" read as "\"; ""
  // when the command line holds none.
  static std::string QuotedPath(std::string_view commandLine);

 private:
  FileSystem& files_;
  System& system_;
  RegistryBackend& registry_;
};

}  // namespace korvane
