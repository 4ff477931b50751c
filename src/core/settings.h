// The Settings key, shared by the start-up, the update run and the after-care windows.
#pragma once

#include <string_view>

namespace korvane {

// Below HKEY_CURRENT_USER.
inline constexpr std::string_view kSettingsKey = "SOFTWARE\\Trenvik\\Korvane Demo";

}  // namespace korvane
