// Copies registry state into registry editor files and back, over the port.
#pragma once

#include <string_view>

#include "core/reg_file.h"
#include "platform/registry_backend.h"

namespace korvane {

// Appends the key and its whole subtree (parents before children, subkeys in
// enumeration order), each key with all its values. False when the key cannot
// be read; `file` is then unchanged.
bool ExportKeyTree(RegistryBackend& backend, RegRoot root, std::string_view path, RegFile& file);

// Appends one value as a section of its own. False when it cannot be read.
bool ExportValue(RegistryBackend& backend, RegRoot root, std::string_view path,
                 std::string_view name, RegFile& file);

// Applies a file the way the registry editor imports it: removals first within
// each section, keys created as needed. Returns the number of sections that did
// not fully apply (0 on success).
int ApplyRegFile(RegistryBackend& backend, const RegFile& file);

// Whether the registry now holds everything the file sets (and lacks what it
// removes). `failed` receives "ROOT\path" (or "ROOT\path\name") of each miss.
bool RegistryMatchesFile(RegistryBackend& backend, const RegFile& file,
                         std::vector<std::string>* failed = nullptr);

}  // namespace korvane
