// What the scan's folder walk saw, kept so that the checks' existence tests for
// paths below a walked folder cost no file-system call (each one is a round
// trip under Wine, and a scan makes tens of thousands).
//
// Only answers it is sure of: plain paths ("C:\A\B.DLL": ASCII, backslashes,
// no short names, no "." or "..", no trailing dots or blanks, no device names,
// shorter than MAX_PATH) below a folder the walk listed to the end. Anything
// else, and anything below a link or a folder the walk could not list, is
// left to the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_system.h"

namespace korvane {

class WalkedFiles {
 public:
  void Clear();

  // Entries of `folder` (trailing backslash) as the walk meets them; the
  // folder's answers count only once FolderListed says it was listed whole.
  void AddEntry(std::string_view folder, std::string_view name, std::uint32_t attributes);
  void FolderListed(std::string_view folder);

  // What `path` is (file, folder or missing), or nothing when the walk cannot tell.
  std::optional<PathKind> Probe(std::string_view path) const;
  // Whether `path` is an existing file (not a folder), or nothing when the
  // walk cannot tell.
  std::optional<bool> FileExists(std::string_view path) const;

  // A path the answers can be about (see above); `folder` allows a trailing backslash.
  static bool IsPlain(std::string_view path, bool folder);

 private:
  enum class Kind { File, Folder, Other };
  std::unordered_map<std::string, Kind> entries_;  // upper-case full path
  std::unordered_set<std::string> listed_;         // upper-case, trailing backslash
  // Folders holding a non-ASCII name: a name that differs from an ASCII one only
  // in case may still be the same file, so misses there are not sure.
  std::unordered_set<std::string> unsure_;
};

}  // namespace korvane
