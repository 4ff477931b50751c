#include "platform/win32/win32_shell.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/authenticode.h"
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

bool Win32Shell::OpenHelp(std::string_view file, std::string_view topic) {
  // The viewer takes "file::/topic" as one argument; opening the .chm itself
  // would always land on its default page.
  std::wstring wide;
  if (file.empty() || !ToWideArg(std::string(file) + "::/" + std::string(topic), wide))
    return false;
  const std::wstring argument = L"\"" + wide + L"\"";
  const HINSTANCE result = ::ShellExecuteW(owner_ ? owner_() : nullptr, L"open", L"hh.exe",
                                           argument.c_str(), nullptr, SW_SHOWNORMAL);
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

std::map<std::string, std::string> Win32Shell::VersionStrings(std::string_view path) {
  std::map<std::string, std::string> found;
  std::wstring wide;
  if (path.empty() || !ToWideArg(path, wide)) return found;
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return found;
  std::vector<unsigned char> block(size);
  if (!::GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return found;
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* value = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
      length < sizeof(Translation)) {
    return found;
  }
  const auto* first = static_cast<const Translation*>(value);
  wchar_t prefix[40];
  std::swprintf(prefix, 40, L"\\StringFileInfo\\%08X\\",
                static_cast<unsigned>(first->language) * 65536u + first->codePage);
  for (const char* name : {"CompanyName", "ProductVersion", "LegalTradeMarks", "Comments"}) {
    const std::wstring query = prefix + ToWide(name);
    wchar_t* text = nullptr;
    UINT chars = 0;
    if (!::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &chars) ||
        !text) {
      continue;
    }
    // The length counts the terminating NUL when there is one.
    std::wstring_view string(text, chars);
    string = string.substr(0, string.find(L'\0'));
    found.emplace(name, FromWide(string));
  }
  return found;
}

std::string Win32Shell::VerifiedSigner(std::string_view path) {
  std::wstring wide;
  if (path.empty() || !ToWideArg(path, wide)) return {};
  const std::optional<SignerName> signer = VerifiedSignerOf(wide);
  return signer ? signer->commonName : std::string();
}

}  // namespace korvane
