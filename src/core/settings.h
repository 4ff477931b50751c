// The Settings key, shared by the start-up, the update run and the after-care
// windows, and the other names the wizard shares with the booster and the
// installer.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvane {

// Below HKEY_CURRENT_USER.
inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Trenvik\\Korvane Demo";

// The "Language" value's numbers: 1 is English, each name's file is NAME.ini.
inline constexpr std::array<std::string_view, 6> kLanguageNames = {
    "English", "German", "French", "Spanish", "Italian", "Portuguese"};

// The booster program: its window's title (also the name of its Run value),
// its file beside Korvane.exe and its registered restart message.
inline constexpr const char* kBoosterTitle = "KorvaneBooster";
inline constexpr const char* kBoosterProgram = "KorvaneBooster.exe";
inline constexpr const char* kBoosterRestartMessage = "KorvaneBoosterRestart";
// Below HKEY_CURRENT_USER.
inline constexpr const char* kBoosterRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The scheduled task belongs to one user: its name carries the user's SID, so
// two users' schedules never replace each other.
inline std::string ScheduleTaskName(std::string_view userSid) {
  return "Korvane-" + std::string(userSid);
}

}  // namespace korvane
