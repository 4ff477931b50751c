// A console run over the memory adapters: the context korvanec gets, its two
// streams, and its JSON Lines read back.
#pragma once

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "korvanec_main.h"
#include "platform/memory/memory_file_system.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_shell.h"
#include "platform/memory/memory_system.h"
#include "support/console_output.h"

namespace korvane::test {

struct ConsoleBed {
  // Clears both streams first: each run is read on its own.
  int Korvanec(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunKorvanec(args, context, shell, out, err);
  }
  std::vector<nlohmann::json> Lines() { return JsonLines(out.str()); }

  MemoryRegistry registry;
  MemoryFileSystem files;
  MemorySystem system;
  MemoryShell shell;
  AppContext context{registry, files, system};
  std::ostringstream out, err;
};

}  // namespace korvane::test
