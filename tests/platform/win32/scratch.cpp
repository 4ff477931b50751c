#include "scratch.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/win32/wide.h"

namespace korvane::test {
namespace {

constexpr wchar_t kTestRoot[] = L"Software\\KorvaneAdapterTest";

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Wine's own export for a path's host name; missing on Windows. The caller frees
// the result from the process heap.
std::string HostPath(const std::wstring& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return {};
  char* name = unixName(path.c_str());
  if (name == nullptr) return {};
  std::string result = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return result;
}

// Starts a host program under Wine (Wine runs ELF files given by a Z: path).
// Such a process is detached: waiting on its handle returns before it has run
// and its exit code is meaningless, so callers poll for its effect.
bool StartHost(const wchar_t* program, std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

bool WaitFor(const std::wstring& path, bool present) {
  for (int i = 0; i < 500; ++i) {
    if (Exists(path) == present) return true;
    ::Sleep(10);
  }
  return false;
}

std::wstring Quoted(const std::string& text) { return L"\"" + ToWide(text) + L"\""; }

// Wine's RemoveDirectoryW on a symlinked folder removes the (empty) target and
// keeps the link, so links go through the host's rm, which removes only the link.
void RemoveLink(const std::wstring& path) {
  const std::string host = HostPath(path);
  if (host.empty()) {
    ::RemoveDirectoryW(path.c_str());
  } else {
    if (StartHost(L"Z:\\bin\\rm", L"rm -f -- " + Quoted(host))) WaitFor(path, false);
  }
}

// Links first: a link whose target is gone is no longer listed, so it could not
// be removed afterwards.
void RemoveTree(const std::wstring& dir) {
  std::vector<std::pair<std::wstring, DWORD>> entries;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name != L"." && name != L"..")
        entries.emplace_back(dir + L"\\" + name, data.dwFileAttributes);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  std::stable_partition(entries.begin(), entries.end(), [](const auto& entry) {
    return (entry.second & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  });
  for (const auto& [path, attributes] : entries) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveLink(path);
      } else {
        ::DeleteFileW(path.c_str());
      }
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveTree(path);
    } else {
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(path.c_str());
    }
  }
  ::RemoveDirectoryW(dir.c_str());
}

}  // namespace

std::wstring UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64()) +
         L"-" + std::to_wstring(++counter);
}

ScratchKey::ScratchKey() {
  widePath_ = std::wstring(kTestRoot) + L"\\" + UniqueSuffix();
  path_ = FromWide(widePath_);
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, widePath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the scratch key");
  }
  ::RegCloseKey(key);
}

ScratchKey::~ScratchKey() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, widePath_.c_str());
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kTestRoot);  // only succeeds once it is empty
}

ScratchDir::ScratchDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
  std::wstring base(temp, length);
  if (base.back() != L'\\') base += L'\\';
  widePath_ = base + L"KorvaneAdapterTest-" + UniqueSuffix();
  if (!::CreateDirectoryW(widePath_.c_str(), nullptr)) {
    throw std::runtime_error("cannot create the scratch folder");
  }
  widePath_ += L'\\';
  path_ = FromWide(widePath_);
}

ScratchDir::~ScratchDir() { RemoveTree(widePath_.substr(0, widePath_.size() - 1)); }

bool RawWriteFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      bytes.empty() ||
      (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
       written == bytes.size());
  ::CloseHandle(file);
  return ok;
}

bool MakeDirectorySymlink(const std::wstring& link, const std::wstring& target, std::string& why) {
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      Exists(link)) {
    return true;
  }
  const DWORD error = ::GetLastError();
  const std::string hostLink = HostPath(link);
  const std::string hostTarget = HostPath(target);
  if (hostLink.empty() || hostTarget.empty()) {
    why = "CreateSymbolicLinkW failed (error " + std::to_string(error) + ") and this is not Wine";
    return false;
  }
  if (!StartHost(L"Z:\\bin\\ln", L"ln -s " + Quoted(hostTarget) + L" " + Quoted(hostLink))) {
    why = "CreateSymbolicLinkW made nothing and /bin/ln could not be started";
    return false;
  }
  if (!WaitFor(link, true)) {
    why = "neither CreateSymbolicLinkW nor /bin/ln made the link";
    return false;
  }
  return true;
}

}  // namespace korvane::test
