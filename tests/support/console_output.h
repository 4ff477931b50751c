// What the console tests read back: its JSON Lines, and both hives as a whole
// to show that a command changed nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "core/reg_export.h"
#include "core/reg_file.h"

namespace korvane::test {

// One object per line; a line that is not JSON throws, failing the test.
inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

inline RegFile HivesSnapshot(RegistryBackend& registry) {
  RegFile all;
  ExportKeyTree(registry, RegRoot::LocalMachine, "", all);
  ExportKeyTree(registry, RegRoot::CurrentUser, "", all);
  return all;
}

}  // namespace korvane::test
