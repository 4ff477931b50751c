// korvanec memory-status.
#include "korvanec_commands.h"

#include <ostream>

#include "boost/memory_page.h"
#include "core/context.h"

namespace korvane {

int MemoryStatus(AppContext& context, std::ostream& out, std::ostream& err) {
  const MemoryMb memory = ReadMemoryMb(context.system);
  if (memory.total == 0) {
    err << "korvanec: the system did not tell its memory figures\n";
    return kExitFailed;
  }
  PrintLine(out, {{"totalMb", memory.total},
                  {"usedMb", memory.Used()},
                  {"freeMb", memory.free},
                  {"used", ReadText(context, "Page5", "UsedMemory", "Used memory") + " " +
                               std::to_string(memory.Used()) + " Mb"},
                  {"free", ReadText(context, "Page5", "FreeMemory", "Free memory") + " " +
                               std::to_string(memory.free) + " Mb"},
                  {"usagePercent", std::uint64_t{memory.Used()} * 100 / memory.total},
                  {"booster", context.system.TopLevelWindowExists(kBoosterTitle)},
                  {"boosterAutostart",
                   context.registry.RegValueExists(RegRoot::CurrentUser, kRunKey, kBoosterTitle)}});
  return kExitOk;
}

}  // namespace korvane
