// The one rule for a file name that is joined to a folder: the program's
// update files and the classification library's data files both go by it.
// Header only, so the library can use it without the core.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace korvane {

// A plain name inside its folder: no separator, drive, wildcard, reserved or
// control character, not "." or "..", no trailing dot or blank (Windows drops
// them, so the name would mean another file), and no device name (CON, NUL,
// COM1, ... open the device whatever the extension).
inline bool IsBareFileName(std::string_view name) {
  // Without a separator ".." inside a name cannot leave the folder; alone it would.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return false;
  if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' &&
      stem[3] <= '9')
    return false;
  return true;
}

}  // namespace korvane
