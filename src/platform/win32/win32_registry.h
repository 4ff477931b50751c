// The real registry through advapi32's W calls; UTF-8 at the boundary.
#pragma once

#include "platform/registry_backend.h"

namespace korvane {

class Win32Registry final : public RegistryBackend {
 public:
  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override;
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override;
  bool DeleteTree(RegRoot root, std::string_view path) override;
};

}  // namespace korvane
