// The one way every action that changes the registry saves what it changes:
// export what is there, write it into the Undo folder, read it back, compare
// and parse it, and only then change anything.
//
// The file: Undo folder + "\<label> YYYY-MM-DD HH-MM-SS.reg" in local time
// (" (2)" and so on when the name is taken), "Windows Registry Editor Version
// 5.00" in UTF-16LE with a byte-order mark, which the system's registry editor
// imports silently and which carries every value type and character. String
// values whose data the editor may not restore (odd length, no terminator) go
// into sections at the end, so a failure there cannot cost the rest of the import.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/reg_file.h"
#include "platform/registry_backend.h"
#include "platform/system.h"

namespace korvane {

struct AppContext;

// One thing about to change, in a real hive (never HKEY_CLASSES_ROOT).
struct UndoTarget {
  RegRoot root = RegRoot::LocalMachine;
  std::string path;  // no leading backslash
  bool isValue = false;
  std::string value;  // the value name when isValue
};

struct UndoContent {
  RegFile file;
  // Per target: saved whole, or nothing there to save. A target that could not
  // be read completely is left out of the file and must not be changed.
  std::vector<bool> saved;
};

// The undo file's content for `targets`. With `absentAsRemoval`, a value that
// does not exist gets a removal line, so the file restores its absence too
// (for settings written where there was none).
UndoContent BuildUndoContent(AppContext& context, const std::vector<UndoTarget>& targets,
                             bool absentAsRemoval = false);

// "<label> YYYY-MM-DD HH-MM-SS" in local time: how everything saved in the
// Undo folder is named.
std::string UndoFileStem(System& system, std::string_view label);

// Writes `file` into the Undo folder, reads it back and checks it byte for byte
// and by parsing it. Returns its path, or "" when no sound file could be made
// (a file that is not what was meant is removed): then nothing may be changed.
std::string WriteUndoFile(AppContext& context, const RegFile& file, std::string_view label);

}  // namespace korvane
