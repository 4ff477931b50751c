// Test helper: makes a shortcut in the user's or the common Startup folder, the
// way the shell makes them.
//   make_shortcut.exe user|common NAME.lnk TARGET
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const int folderId = std::wstring(argv[1]) == L"common" ? CSIDL_COMMON_STARTUP : CSIDL_STARTUP;
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, folderId | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT,
                              folder)))
    return 1;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  bool done = false;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(link->SetPath(argv[3]))) {
    const std::wstring path = std::wstring(folder) + L"\\" + argv[2];
    done = SUCCEEDED(file->Save(path.c_str(), TRUE));
  }
  if (file) file->Release();
  if (link) link->Release();
  CoUninitialize();
  return done ? 0 : 1;
}
