// The booster's texts: its words come from the Language file the wizard
// uses (the Settings value "Language" names it, the file lies beside the
// booster), the figures are built here. Portable, so they are tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

struct AppContext;

// The notification icon's callback message (WM_APP + 1), also sent by the
// end-to-end probe to open the menu.
inline constexpr unsigned kBoosterIconMessage = 0x8000 + 1;

// The words, in English until a Language file says otherwise.
struct BoosterTexts {
  std::string freeNow = "Free memory now";
  std::string exit = "Exit";
  std::string used = "Used";
  std::string free = "free";
  std::string trimmed = "Trimmed";
  std::string process = "process";
  std::string processes = "processes";
  std::string megabytes = "MB";
  std::string gigabytes = "GB";
};

// Opens the Language file the Settings key chooses, from `programFolder` (the
// booster's own): it only reads the Settings key, it never writes it.
void OpenBoosterLanguage(AppContext& context, std::string_view programFolder);
// The words through ReadText; English without a Language file.
BoosterTexts ReadBoosterTexts(const AppContext& context);

// A byte count for people: whole MB below 1 GB (truncated, so never
// "1024 MB"), GB with one decimal from there on. Units are binary, as the
// system's own memory figures are.
std::string FormatMemorySize(std::uint64_t bytes, const BoosterTexts& texts = {});

// "Used 3.2 GB, free 20.8 GB" from total and available physical memory.
// An available figure above the total (a racy query) counts as all free.
std::string BoosterTooltip(std::uint64_t total, std::uint64_t avail,
                           const BoosterTexts& texts = {});

// The line shown after "Free memory now".
std::string BoosterTrimReport(std::size_t trimmed, std::uint64_t avail,
                              const BoosterTexts& texts = {});

}  // namespace korvane
