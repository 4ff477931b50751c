#include "platform/win32/win32_resources.h"

#include <string>

#include "platform/win32/wide.h"

namespace korvane {

bool Win32Resources::Load(std::string_view name, std::string& bytes) {
  std::wstring wideName;
  // "#12" would name a numeric id; ours are all names.
  if (name.empty() || name.front() == '#' || !ToWideArg(name, wideName)) return false;
  HRSRC found = ::FindResourceW(module_, wideName.c_str(), RT_RCDATA);
  if (!found) return false;
  const DWORD size = ::SizeofResource(module_, found);
  // Resource memory belongs to the module and is never freed: nothing to release.
  HGLOBAL loaded = ::LoadResource(module_, found);
  if (!loaded) return false;
  const void* data = ::LockResource(loaded);
  if (!data && size != 0) return false;
  bytes.assign(static_cast<const char*>(data), size);
  return true;
}

}  // namespace korvane
