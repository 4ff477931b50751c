// The real registry through advapi32's W calls; UTF-8 at the boundary.
#pragma once

#include <windows.h>

#include "platform/registry_backend.h"

namespace korvane {

// The predefined handle of a root.
HKEY RootHandle(RegRoot root);

class Win32Registry final : public RegistryBackend {
 public:
  std::unique_ptr<RegKey> Open(RegRoot root, std::string_view path, RegAccess access) override;
  std::unique_ptr<RegKey> OpenNoFollow(RegRoot root, std::string_view path,
                                       RegAccess access) override;
  std::unique_ptr<RegKey> Create(RegRoot root, std::string_view path) override;
  bool DeleteTree(RegRoot root, std::string_view path) override;
};

}  // namespace korvane
