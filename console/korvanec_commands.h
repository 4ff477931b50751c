// The commands of korvanec, one file per subsystem as each page has its own;
// korvanec_main.cpp reads the command line and hands over to them.
#pragma once

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <ostream>
#include <string>
#include <string_view>

#include "korvanec_main.h"
#include "tweaks/tweaks_engine.h"

namespace korvane {

// One JSON object per line; text that is not UTF-8 is replaced, never thrown on.
inline void PrintLine(std::ostream& out, const nlohmann::json& object) {
  out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

inline nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// registry_commands.cpp
int ScanRegistry(AppContext& context, bool verbose, std::ostream& out, std::ostream& err);
int FixRegistry(AppContext& context, bool verbose, std::ostream& out, std::ostream& err);

// startup_commands.cpp: list-startup and delete-startup, through the
// classification library beside the program.
int StartupCommand(AppContext& context, Shell& shell, const KorvanecCommand& command,
                   std::ostream& out, std::ostream& err);
int UpdateStartupData(AppContext& context, const KorvanecCommand& command, Network* network,
                      std::ostream& out, std::ostream& err);

// cleaner_commands.cpp
int ScanCleaner(AppContext& context, bool verbose, std::ostream& out, std::ostream& err);
int Clean(AppContext& context, bool verbose, std::ostream& out, std::ostream& err);

// memory_commands.cpp
int MemoryStatus(AppContext& context, std::ostream& out, std::ostream& err);

// tweaks_commands.cpp
int ListTweaks(AppContext& context, std::ostream& out);
// "1,2,5" into `flags`; false for anything but numbers 1 to 6.
bool ParseTweakNumbers(std::string_view list, TweakFlags& flags);
int ApplyTweaksCommand(AppContext& context, const KorvanecCommand& command, std::ostream& out,
                       std::ostream& err);

// language_commands.cpp
int ListLanguages(AppContext& context, std::ostream& out);
int SetLanguage(AppContext& context, int number, std::ostream& out, std::ostream& err);

}  // namespace korvane
