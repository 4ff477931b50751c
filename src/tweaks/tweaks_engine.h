// The six Windows settings the tweaks page shows as On or Off: how each is
// read (RefreshTweaks) and how the chosen states are written (ApplyTweaks,
// which saves the six values to one undo file first). Windowless.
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
  enum class Status { Applied, NotSaved };
  Status status = Status::Applied;
  std::string undoPath;   // "" when no undo file could be written
  TweakFlags state{};     // read back from the registry after writing
  TweakFlags chosen{};    // the settings Apply was asked to write
  // Per chosen setting: written and read back in the state asked for.
  std::array<bool, kTweakCount> applied{};
  bool AllApplied() const;
};

// Saves the six values as they are into one undo file ("Tweaks ..."), a value
// that is not there as a removal line; then writes each setting (On: DWORD 1,
// setting 6 the string "20000"; Off: DWORD 0, setting 6 "0") and reads all
// six back. Nothing is written when the undo file cannot be made. Only the
// `chosen` settings are written; the undo file holds all six all the same.
TweakApplyResult ApplyTweaks(AppContext& context, const TweakFlags& wanted,
                             const TweakFlags& chosen = {true, true, true, true, true, true});

// "[HKLM]\SYSTEM\...\Control\AutoRestartShell": the text a failure names.
std::string TweakEntry(const TweakSetting& setting);

}  // namespace korvane
