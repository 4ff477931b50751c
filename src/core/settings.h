// The Settings key, shared by the start-up, the update run and the after-care
// windows, and the other names the wizard shares with the booster and the
// installer.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "korvane_version.h"

namespace korvane {

// The product's name in its windows and in the Settings key's "DisplayName".
inline constexpr std::string_view kAppTitle = "Korvane Demo";
inline constexpr std::string_view kDisplayName = kAppTitle;
// Written to the Settings key as major.minor.
inline constexpr std::string_view kVersion = kVersionShort;

// Below HKEY_CURRENT_USER.
inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Trenvik\\Korvane Demo";

// The Settings key's values.
namespace setting {
inline constexpr const char* kDisplayName = "DisplayName";
inline constexpr const char* kVersion = "Version";
inline constexpr const char* kLanguage = "Language";  // 1 to 6, kLanguageNames
inline constexpr const char* kShowFeedBackWindow = "ShowFeedBackWindow";
inline constexpr const char* kShowTrenvikWindow = "ShowTrenvikWindow";
inline constexpr const char* kShowSubscribeWindow = "ShowSubscribeWindow";
// Update files wait in the Update folder for the next start.
inline constexpr const char* kUpdate = "Update";
// The update server, "host" or "host:port"; none for ours.
inline constexpr const char* kUpdateHost = "UpdateHost";
inline constexpr const char* kScheduleEnabled = "ScheduleEnabled";
inline constexpr const char* kScheduleKind = "ScheduleKind";  // 0 to 3
inline constexpr const char* kScheduleTime = "ScheduleTime";  // HH:MM:SS
inline constexpr const char* kScheduleDate = "ScheduleDate";  // YYYY-MM-DD
inline constexpr const char* kScheduleDays = "ScheduleDays";  // bit 0 is Sunday
}  // namespace setting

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
