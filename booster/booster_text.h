// The booster's texts built from memory figures: portable, so they are
// tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

// The notification icon's callback message (WM_APP + 1), also sent by the
// end-to-end probe to open the menu.
inline constexpr unsigned kBoosterIconMessage = 0x8000 + 1;

// A byte count for people: whole MB below 1 GB (truncated, so never
// "1024 MB"), GB with one decimal from there on. Units are binary, as the
// system's own memory figures are.
std::string FormatMemorySize(std::uint64_t bytes);

// "Used 3.2 GB, free 20.8 GB" from total and available physical memory.
// An available figure above the total (a racy query) counts as all free.
std::string BoosterTooltip(std::uint64_t total, std::uint64_t avail);

// The line shown after "Free memory now".
std::string BoosterTrimReport(std::size_t trimmed, std::uint64_t avail);

}  // namespace korvane
