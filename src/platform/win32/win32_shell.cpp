#include "platform/win32/win32_shell.h"

#include <shellapi.h>

#include <string>

#include "platform/win32/wide.h"

namespace korvane {

bool Win32Shell::Open(std::string_view target) {
  std::wstring wide;
  if (target.empty() || !ToWideArg(target, wide)) return false;
  const HINSTANCE result =
      ::ShellExecuteW(owner_ ? owner_() : nullptr, L"open", wide.c_str(), nullptr, nullptr,
                      SW_SHOWNORMAL);
  // Values up to 32 are error codes.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace korvane
