#include "booster_text.h"

#include "core/context.h"
#include "core/language.h"
#include "core/registry.h"
#include "core/settings.h"

namespace korvane {

void OpenBoosterLanguage(AppContext& context, std::string_view programFolder) {
  const std::int32_t number =
      context.registry.ReadRegInteger(RegRoot::CurrentUser, kSettingsKey, setting::kLanguage);
  // An unknown number is English, as for the wizard.
  const bool known = number >= 1 && number <= static_cast<std::int32_t>(kLanguageNames.size());
  const std::string_view name = kLanguageNames[known ? static_cast<std::size_t>(number - 1) : 0];
  std::string path(programFolder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  context.languageId = known ? number : 1;
  context.languageFileName = std::string(name) + ".ini";
  OpenLanguageFile(context, path + context.languageFileName);
}

BoosterTexts ReadBoosterTexts(const AppContext& context) {
  BoosterTexts texts;
  texts.freeNow = ReadText(context, "Booster", "FreeNow", "Free memory now");
  texts.exit = ReadText(context, "Booster", "Exit", "Exit");
  texts.used = ReadText(context, "Booster", "Used", "Used");
  texts.free = ReadText(context, "Booster", "Free", "free");
  texts.trimmed = ReadText(context, "Booster", "Trimmed", "Trimmed");
  texts.process = ReadText(context, "Booster", "Process", "process");
  texts.processes = ReadText(context, "Booster", "Processes", "processes");
  texts.megabytes = ReadText(context, "Booster", "MB", "MB");
  texts.gigabytes = ReadText(context, "Booster", "GB", "GB");
  return texts;
}

std::string FormatMemorySize(std::uint64_t bytes, const BoosterTexts& texts) {
  const std::uint64_t mib = bytes >> 20;
  if (mib < 1024) return std::to_string(mib) + " " + texts.megabytes;
  // Tenths of a GiB, rounded half up; computed from MiB so it cannot overflow.
  const std::uint64_t tenths = (mib * 10 + 512) / 1024;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + texts.gigabytes;
}

std::string BoosterTooltip(std::uint64_t total, std::uint64_t avail, const BoosterTexts& texts) {
  if (avail > total) avail = total;
  return texts.used + " " + FormatMemorySize(total - avail, texts) + ", " + texts.free + " " +
         FormatMemorySize(avail, texts);
}

std::string BoosterTrimReport(std::size_t trimmed, std::uint64_t avail, const BoosterTexts& texts) {
  return texts.trimmed + " " + std::to_string(trimmed) + " " +
         (trimmed == 1 ? texts.process : texts.processes) + ", " + texts.free + " " +
         FormatMemorySize(avail, texts);
}

}  // namespace korvane
