// Helpers the shared tests use on either platform.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace korvane::test {

// Deletes a folder with everything in it, never following reparse points.
void RemoveTree(FileSystem& files, const std::string& folder);

// A name unlikely to clash between runs and processes.
std::string UniqueName(std::string_view prefix);

}  // namespace korvane::test
