#include "booster_text.h"

namespace korvane {

std::string FormatMemorySize(std::uint64_t bytes) {
  const std::uint64_t mib = bytes >> 20;
  if (mib < 1024) return std::to_string(mib) + " MB";
  // Tenths of a GiB, rounded half up; computed from MiB so it cannot overflow.
  const std::uint64_t tenths = (mib * 10 + 512) / 1024;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

std::string BoosterTooltip(std::uint64_t total, std::uint64_t avail) {
  if (avail > total) avail = total;
  return "Used " + FormatMemorySize(total - avail) + ", free " + FormatMemorySize(avail);
}

std::string BoosterTrimReport(std::size_t trimmed, std::uint64_t avail) {
  return "Trimmed " + std::to_string(trimmed) + (trimmed == 1 ? " process" : " processes") +
         ", free " + FormatMemorySize(avail);
}

}  // namespace korvane
