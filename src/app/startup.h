// Program entry checks, the settings read when the welcome page is created, and
// the copying of update files a previous run downloaded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/file_names.h"
#include "core/settings.h"

namespace korvane {

class System;
struct AppContext;

// The start is refused while either name exists; this program holds "KorvaneDemo".
inline constexpr std::string_view kTestedMutex = "Korvane";
inline constexpr std::string_view kCreatedMutex = "KorvaneDemo";

inline constexpr std::string_view kNotNtText = "Program work under WinNT/XP/2003!";
inline constexpr std::string_view kAlreadyRunningText = "Program already running !";
inline constexpr std::string_view kRefusalCaption = "Warning";

// Where the system keeps per-program compatibility layers, and the layers set
// on major version 6 so the next start runs elevated.
inline constexpr std::string_view kCompatLayersKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
inline constexpr std::string_view kCompatLayers = "RUNASADMIN ELEVATECREATEPROCESS";

enum class EntryVerdict {
  NotNt,           // show kNotNtText and end
  AlreadyRunning,  // show kAlreadyRunningText and end
  Proceed,         // kCreatedMutex is held from now on
};

// The platform and single-instance checks of program entry, in order. The
// caller shows the refusal box.
EntryVerdict CheckEntry(System& system);

// "English.ini", "German.ini", ... for 1 to 6; any other number gives "English.ini".
std::string LanguageFileNameFor(std::int32_t languageId);

// The settings half of the welcome page's creation: program folders, system
// version and compatibility flag, the Settings key, the Language file, an empty
// update work list, zeroed results, then the pending update files when the
// Settings key says some are waiting. `processMessages` runs once per update entry.
void InitialiseFromWelcomeCreation(AppContext& context,
                                   const std::function<void()>& processMessages = {});

// Puts the files waiting in the Update folder into place (.AVB and .TXT into
// the Base folder, StopAPI4.dll into the Program folder), but only files that
// the list kept beside them names with their digest, and only while that list
// still carries the maker's signature. Then deletes every file from the Update
// folder and clears the "Update" setting. Nothing happens, and the setting
// stays, when the Update folder cannot be searched.
void ApplyPendingUpdates(AppContext& context, const std::function<void()>& processMessages);

}  // namespace korvane
