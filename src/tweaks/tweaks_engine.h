// The six Windows settings the tweaks page shows as On or Off: how each is
// read (RefreshTweaks) and how the chosen states are written (ApplyTweaks,
// which saves what it changes to one undo file first). Windowless.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/language.h"
#include "platform/registry_backend.h"

namespace korvane {

struct AppContext;
class RegistryAccess;

inline constexpr int kTweakCount = 6;

struct TweakSetting {
  int number;               // 1..6, the page's order
  TextId caption;
  TextId hint;
  RegRoot root;
  const char* key;
  const char* value;
  bool isString;  // read as a leading whole number, On from 2000
};

extern const std::array<TweakSetting, kTweakCount> kTweakSettings;

// One boolean per setting, in the page's order.
using TweakFlags = std::array<bool, kTweakCount>;

// The leading whole number of a text: blanks and one sign allowed in front,
// reading stops at the first non-digit; 0 when there is none. Saturates
// instead of overflowing.
std::int64_t LeadingWholeNumber(std::string_view text);

// Reads the six settings: 1 to 5 are On when their DWORD is exactly 1, 6 when
// its string reads as 2000 or more. Missing, unreadable or wrongly typed
// values are Off.
TweakFlags RefreshTweaks(RegistryAccess& registry);

struct TweakApplyResult {
  enum class Status {
    Applied,          // what differed was written (see `applied` for what held)
    NothingToChange,  // every setting asked for was in that state already
    NotSaved,         // no undo file: nothing was written
  };
  Status status = Status::Applied;
  std::string undoPath;   // "" when nothing was saved
  TweakFlags state{};     // read back from the registry afterwards
  TweakFlags chosen{};    // the settings Apply was asked to set
  TweakFlags changed{};   // of those, the ones whose state differed: written or tried
  // Per chosen setting: in the state asked for afterwards.
  std::array<bool, kTweakCount> applied{};
  bool AllApplied() const;
};

// Sets the `chosen` settings to their `wanted` state, writing only those whose
// state in the registry differs (On: DWORD 1, setting 6 the string "20000";
// Off: DWORD 0, setting 6 "0"): a setting already in its state keeps its value,
// or its absence. What is written is first saved into one undo file
// ("Tweaks ..."), a value that is not there as a removal line; nothing is
// written when that file cannot be made. Settings not chosen are not touched.
TweakApplyResult ApplyTweaks(AppContext& context, const TweakFlags& wanted,
                             const TweakFlags& chosen);

// "[HKLM]\SYSTEM\...\Control\AutoRestartShell": the text a failure names.
std::string TweakEntry(const TweakSetting& setting);

}  // namespace korvane
