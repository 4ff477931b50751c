#include "platform/win32/win32_shell.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "platform/win32/handles.h"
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

bool Win32Shell::ShortcutTarget(std::string_view path, std::string& target) {
  std::wstring widePath;
  if (path.empty() || !ToWideArg(path, widePath)) return false;
  ComApartment apartment;
  if (!apartment.Usable()) return false;
  ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.PutVoid())))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.PutVoid()))) return false;
  if (FAILED(file->Load(widePath.c_str(), STGM_READ))) return false;
  // The raw path keeps %VARIABLES% as stored.
  wchar_t buffer[MAX_PATH + 1] = {};
  if (FAILED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) return false;
  target = FromWide(buffer);
  return true;
}

}  // namespace korvane
