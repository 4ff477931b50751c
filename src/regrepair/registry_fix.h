// Fix: mends what the last completed scan recorded, after one undo file that
// brings it all back has been written and read back (core/undo_file.h).
//
// Each problem carries its own steps (scan_engine.h): the broken part goes, not
// the working whole, and through HKEY_CLASSES_ROOT only the broken hive copy.
// A step inside a key that another step removes, or a step shared by two
// problems (a class with two problems), is saved and carried out once.
//
// Counts tell the truth: a problem is fixed when every change it needs is done
// (or its entry is already gone). One whose entry could not be saved completely
// into the undo file is not touched; one whose change the registry refused is
// reported with the reason. Neither is counted as fixed.
//
// After a Fix the results are spent: a second Fix asks for a new scan.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "regrepair/scan_engine.h"

namespace korvane {

enum class FixStatus {
  Fixed,        // undo file written and read back, changes made (see notFixed)
  Busy,         // a scan is running: nothing done
  NotScanned,   // no completed scan since the page was shown, or Fix already ran
  NothingFound, // the scan found nothing: `message` is "0 errors found !"
  UndoFailed,   // the undo file could not be made, written or read back: nothing changed
};

// Why a problem was not fixed.
enum class FixFailure {
  NotSaved,      // its entry could not be read completely into the undo file: left as it is
  AccessDenied,  // the registry refused access (administrator rights)
  Refused,       // the change did not take, for another reason
};

struct NotFixed {
  RegistryProblem problem;
  FixFailure reason = FixFailure::Refused;
};

struct FixResult {
  FixStatus status = FixStatus::Busy;
  // For the information dialog: the refusal (NotScanned, NothingFound,
  // UndoFailed), or after a Fix what could not be fixed and why ("" when all was).
  std::string message;
  std::string undoPath;  // the undo file (Fixed); "" otherwise
  // Problems fixed per category, "12 errors fixed" per category and
  // "Summary: 12 errors fixed !" (Fixed only).
  std::array<std::int32_t, kCategoryCount> fixedCounts{};
  std::array<std::string, kCategoryCount> fixedTexts;
  std::string summary;
  std::int32_t total = 0;  // fixed problems, added to FixedItems
  std::vector<NotFixed> notFixed;
};

// The page's Fix button. Changes nothing unless the status is Fixed.
FixResult FixRegistryProblems(AppContext& context, ScanState& state);

}  // namespace korvane
