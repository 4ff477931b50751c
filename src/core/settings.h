// The Settings key, shared by the start-up, the update run and the after-care windows.
#pragma once

#include <array>
#include <string_view>

namespace korvane {

// Below HKEY_CURRENT_USER.
inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Trenvik\\Korvane Demo";

// The "Language" value's numbers: 1 is English, each name's file is NAME.ini.
inline constexpr std::array<std::string_view, 6> kLanguageNames = {
    "English", "German", "French", "Spanish", "Italian", "Portuguese"};

}  // namespace korvane
