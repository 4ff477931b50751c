// Registry editor files ("Windows Registry Editor Version 5.00", UTF-16LE with BOM):
// the format of undo files. Written and read here; applied by the system's
// registry editor or, without one, by ApplyRegFile.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_backend.h"

namespace korvane {

class System;

struct RegFileValue {
  std::string name;     // "" is the unnamed value, written as @
  bool remove = false;  // "name"=-
  RegValue value;       // type and bytes exactly as stored
  bool operator==(const RegFileValue&) const = default;
};

struct RegFileKey {
  RegRoot root = RegRoot::LocalMachine;
  std::string path;     // below the root, no leading backslash
  bool remove = false;  // [-ROOT\path]
  std::vector<RegFileValue> values;
  bool operator==(const RegFileKey&) const = default;
};

struct RegFile {
  std::vector<RegFileKey> keys;
  bool operator==(const RegFile&) const = default;
};

// "HKEY_LOCAL_MACHINE" and the like.
std::string_view RegRootName(RegRoot root);
// Full names and the short forms (HKLM, HKCU, HKCR, HKU), any case.
std::optional<RegRoot> ParseRegRootName(std::string_view name);

// The file's text: header, blank line, one section per key, CRLF line ends.
// Strings that a quoted form cannot carry exactly are written as hex(N).
std::string FormatRegFileText(const RegFile& file);
// FormatRegFileText encoded as UTF-16LE with a byte-order mark.
std::string EncodeRegFile(const RegFile& file);

struct RegFileError {
  int line = 0;  // 1-based line of the text where reading stopped
  std::string message;
};

// Reads Version 5.00 (UTF-16 or UTF-8) and REGEDIT4 (ANSI code page) files.
// Never throws; on failure returns false, fills `error` and leaves `out` untouched.
bool ParseRegFile(std::string_view bytes, System& system, RegFile& out, RegFileError& error);

}  // namespace korvane
