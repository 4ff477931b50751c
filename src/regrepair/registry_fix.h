// Fix: removes what the last completed scan recorded, after one undo file that
// brings it all back has been written and read back.
//
// What each kind of problem removes:
// - A value entry (shared programs, fonts, help, startup): that value only.
//   The key holds other, valid entries of the same list.
// - A key entry (software locations, known programs, extensions, sounds, COM
//   classes, ActiveX names, interfaces, type libraries, uninstall): the key with
//   its whole subtree. The key exists only to register the thing that is gone,
//   and a half-removed registration (e.g. a class without its server) is itself
//   a broken entry.
// - A key or value seen through HKEY_CLASSES_ROOT is taken from the hive where
//   it really lives: HKEY_CURRENT_USER\Software\Classes and/or
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes, every one of the two that holds it, so
//   the merged view no longer shows it and the undo file names real hives.
// - An entry inside a key that is removed anyway, or recorded twice (a class
//   with two problems), is saved and removed once.
//
// The undo file: Undo folder + "\Fix YYYY-MM-DD HH-MM-SS.reg" (UTC; " (2)"
// and so on when the name is taken), "Windows Registry Editor Version 5.00" in
// UTF-16LE with a byte-order mark. String values whose data the system's
// registry editor may not restore (odd length, no terminator) go into sections
// at the end of the file, so a failure there cannot cost the rest of the import.
//
// A second Fix without a new scan is not refused: the entries are gone, so it
// writes an undo file with the keys that no longer exist left out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/reg_file.h"
#include "regrepair/scan_engine.h"

namespace korvane {

enum class FixStatus {
  Fixed,        // undo file written and read back, entries removed
  Busy,         // a scan is running: nothing done
  NotScanned,   // no completed scan: `message` says to scan first
  NothingFound, // the scan found nothing: `message` is "0 errors found !"
  UndoFailed,   // the undo file could not be made, written or read back: nothing removed
};

struct FixResult {
  FixStatus status = FixStatus::Busy;
  std::string message;   // for the information dialog (NotScanned, NothingFound, UndoFailed)
  std::string undoPath;  // the undo file (Fixed); "" otherwise
  // "12 errors fixed" per category, and "Summary: 12 errors fixed !" (Fixed only).
  std::array<std::string, kCategoryCount> fixedTexts;
  std::string summary;
  std::int32_t total = 0;     // added to FixedItems
  int removeFailures = 0;     // entries that could not be removed
};

// One registry entry to save and remove, in a real hive.
struct FixTarget {
  RegRoot root = RegRoot::LocalMachine;
  std::string path;  // no leading backslash
  bool isValue = false;
  std::string value;  // the value name when isValue
};

// The entries a fix would remove for these problems, in problem order, HKCR
// resolved to the real hives, duplicates and entries inside removed keys left out.
std::vector<FixTarget> FixTargets(AppContext& context, const ScanState& state);

// The undo file's content for those targets (what exists of them). False when
// an existing target cannot be read.
bool BuildUndoFile(AppContext& context, const std::vector<FixTarget>& targets, RegFile& file);

// The page's Fix button. Changes nothing unless the status is Fixed.
FixResult FixRegistryProblems(AppContext& context, const ScanState& state);

}  // namespace korvane
