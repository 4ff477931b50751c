#include "tweaks/tweaks_engine.h"

#include <limits>
#include <vector>

#include "core/context.h"
#include "core/registry.h"
#include "core/undo_file.h"

namespace korvane {

const std::array<TweakSetting, kTweakCount> kTweakSettings{{
    {1, TextId{"Page4", "Item1", "Automatically unload unused libraries"},
     TextId{"Page4", "Hint1", "Automatically unload unused libraries"}, RegRoot::LocalMachine,
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer", "AlwaysUnloadDLL", false},
    {2, TextId{"Page4", "Item2", "Automatic reload on system failure"},
     TextId{"Page4", "Hint2", "Automatic reload on system failure"}, RegRoot::LocalMachine,
     "SYSTEM\\CurrentControlSet\\Control\\CrashControl", "AutoReboot", false},
    {3, TextId{"Page4", "Item3", "Windows XP tracks its user"},
     TextId{"Page4", "Hint3", "Windows XP tracks its user"},
     RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
     "NoInstrumentation", false},
    {4, TextId{"Page4", "Item4", "Do not use swap file for system kernel storage"},
     TextId{"Page4", "Hint4", "Do not use swap file for system kernel storage"}, RegRoot::LocalMachine,
     "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
     "DisablePagingExecutive", false},
    {5, TextId{"Page4", "Item5", "Automatic Explorer start-up if errors"},
     TextId{"Page4", "Hint5", "utomatic Explorer reload if errors"}, RegRoot::LocalMachine,
     "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "AutoRestartShell", false},
    {6, TextId{"Page4", "Item6", "Automatic Service start-up if stuck"},
     TextId{"Page4", "Hint6", "Automatic Service shut-down if stuck"}, RegRoot::LocalMachine,
     "SYSTEM\\CurrentControlSet\\Control", "AutoRestartShell", true},
}};

namespace {

constexpr std::int64_t kStringOnFrom = 2000;

bool ReadTweak(RegistryAccess& registry, const TweakSetting& setting) {
  if (setting.isString)
    return LeadingWholeNumber(registry.ReadRegString(setting.root, setting.key, setting.value)) >=
           kStringOnFrom;
  return registry.ReadRegInteger(setting.root, setting.key, setting.value) == 1;
}

RegValue TweakValue(const TweakSetting& setting, bool on) {
  if (setting.isString) return MakeRegString(on ? "20000" : "0");
  return MakeRegDword(on ? 1 : 0);
}

}  // namespace

std::int64_t LeadingWholeNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t number = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const int digit = text[at] - '0';
    number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
  }
  return negative ? -number : number;
}

TweakFlags RefreshTweaks(RegistryAccess& registry) {
  TweakFlags state{};
  for (std::size_t i = 0; i < kTweakSettings.size(); ++i)
    state[i] = ReadTweak(registry, kTweakSettings[i]);
  return state;
}

bool TweakApplyResult::AllApplied() const {
  if (status == Status::NotSaved) return false;
  for (std::size_t i = 0; i < applied.size(); ++i)
    if (chosen[i] && !applied[i]) return false;
  return true;
}

TweakApplyResult ApplyTweaks(AppContext& context, const TweakFlags& wanted,
                             const TweakFlags& chosen) {
  TweakApplyResult result;
  result.chosen = chosen;
  const TweakFlags before = RefreshTweaks(context.registry);
  std::vector<UndoTarget> targets;
  std::vector<std::size_t> toWrite;
  for (std::size_t i = 0; i < kTweakSettings.size(); ++i) {
    if (!chosen[i] || before[i] == wanted[i]) continue;
    const TweakSetting& setting = kTweakSettings[i];
    result.changed[i] = true;
    toWrite.push_back(i);
    targets.push_back({setting.root, setting.key, true, setting.value});
  }
  if (toWrite.empty()) {
    result.status = TweakApplyResult::Status::NothingToChange;
  } else {
    // A value that is not there yet gets a removal line, so the undo file puts
    // the machine back as it was rather than leaving our value behind.
    const UndoContent undo = BuildUndoContent(context, targets, /*absentAsRemoval=*/true);
    result.undoPath = WriteUndoFile(context, undo.file, "Tweaks");
    if (result.undoPath.empty()) {
      result.status = TweakApplyResult::Status::NotSaved;
    } else {
      for (std::size_t n = 0; n < toWrite.size(); ++n) {
        const TweakSetting& setting = kTweakSettings[toWrite[n]];
        // A value the undo file could not hold whole stays as it is.
        if (undo.saved[n])
          context.registry.WriteRegValue(setting.root, setting.key, setting.value,
                                         TweakValue(setting, wanted[toWrite[n]]));
      }
    }
  }
  result.state = RefreshTweaks(context.registry);
  for (std::size_t i = 0; i < kTweakSettings.size(); ++i)
    result.applied[i] = chosen[i] && result.state[i] == wanted[i];
  return result;
}

std::string TweakEntry(const TweakSetting& setting) {
  return std::string(setting.root == RegRoot::CurrentUser ? "[HKCU]\\" : "[HKLM]\\") + setting.key +
         "\\" + setting.value;
}

}  // namespace korvane
