// The registry operations every scan and setting goes through. Each call opens
// its own key, does one thing and closes it; none reports an error: anything
// missing, refused or of the wrong type gives the empty result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_backend.h"

namespace korvane {

// "\A\B" and "A\B" name the same key.
std::string_view NormaliseKeyPath(std::string_view path);

class RegistryAccess {
 public:
  explicit RegistryAccess(RegistryBackend& backend) : backend_(backend) {}

  RegistryBackend& Backend() { return backend_; }

  // Full access: a key the user may only read lists nothing.
  int ListSubKeys(RegRoot root, std::string_view path, std::vector<std::string>& list);
  int ListValueNames(RegRoot root, std::string_view path, std::vector<std::string>& list);
  // Read access; string or expand-string only, upper-cased (a-z), never expanded.
  std::string ReadRegString(RegRoot root, std::string_view path, std::string_view name);
  // Read access; a REG_DWORD only, else 0.
  std::int32_t ReadRegInteger(RegRoot root, std::string_view path, std::string_view name);
  // Create with parents, then write; silent on failure.
  void WriteRegString(RegRoot root, std::string_view path, std::string_view name, std::string_view text);
  void WriteRegBool(RegRoot root, std::string_view path, std::string_view name, bool value);
  bool RegKeyExists(RegRoot root, std::string_view path);
  bool RegKeyHasSubKeys(RegRoot root, std::string_view path);
  bool RegValueExists(RegRoot root, std::string_view path, std::string_view name);
  bool CanOpenKeyForWriting(RegRoot root, std::string_view path);

  // Raw operations for the fix, undo and clean actions.
  bool ReadRegValue(RegRoot root, std::string_view path, std::string_view name, RegValue& value);
  // Reads a string value with its case kept (for undo files and display).
  std::string ReadRegStringAsStored(RegRoot root, std::string_view path, std::string_view name);
  bool WriteRegValue(RegRoot root, std::string_view path, std::string_view name, const RegValue& value);
  bool DeleteRegValue(RegRoot root, std::string_view path, std::string_view name);
  bool DeleteRegKeyTree(RegRoot root, std::string_view path);

 private:
  RegistryBackend& backend_;
};

// Decodes REG_SZ / REG_EXPAND_SZ data as stored (up to the first NUL).
std::string RegStringData(const RegValue& value);
RegValue MakeRegString(std::string_view text, std::uint32_t type = regtype::Sz);
RegValue MakeRegDword(std::uint32_t number);

}  // namespace korvane
